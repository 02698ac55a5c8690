/* The sizes of the header's records as this compiler lays them out: the reference the
   bindings' own layouts are checked against. Built as a program it prints "Name size" lines;
   compiled to assembly with KALTO_SIZE_SYMBOLS (the cross compiler, nothing to run) each size
   is the constant kalto_size_Name. */
#include <stdio.h>

#include "kaltodrv.h"

typedef void* pointer;
#define KALTO_RECORDS(X) \
    X(pointer)           \
    X(PluRecord) X(SaleRecord) X(NutritionTableEntry) X(NutritionTableCluster) X(PluNutritionRecord) X(PluNutritionCluster)

#ifdef KALTO_SIZE_SYMBOLS
#define KALTO_SIZE_SYMBOL(type) const unsigned kalto_size_##type = sizeof(type);
KALTO_RECORDS(KALTO_SIZE_SYMBOL)
#else
#define KALTO_PRINT_SIZE(type) printf("%s %u\n", #type, (unsigned)sizeof(type));
int main(void) {
    KALTO_RECORDS(KALTO_PRINT_SIZE)
    return 0;
}
#endif
