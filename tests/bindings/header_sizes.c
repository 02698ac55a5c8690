/* Prints the sizes of the header's records, one "Name size" line each, as this compiler lays
   them out: the reference the bindings' own layouts are checked against. */
#include <stdio.h>

#include "kaltodrv.h"

int main(void) {
    printf("pointer %u\n", (unsigned)sizeof(void*));
    printf("PluRecord %u\n", (unsigned)sizeof(PluRecord));
    printf("SaleRecord %u\n", (unsigned)sizeof(SaleRecord));
    printf("NutritionTableEntry %u\n", (unsigned)sizeof(NutritionTableEntry));
    printf("NutritionTableCluster %u\n", (unsigned)sizeof(NutritionTableCluster));
    printf("PluNutritionRecord %u\n", (unsigned)sizeof(PluNutritionRecord));
    printf("PluNutritionCluster %u\n", (unsigned)sizeof(PluNutritionCluster));
    return 0;
}
