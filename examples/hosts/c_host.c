/*
 * A minimal C host: connects to a scale over UDP, uploads its sales through the callback and
 * disconnects.
 *
 *   c_host ADDRESS[:PORT] [SETTINGS.ini]
 *
 * Linux:   cc c_host.c $(pkg-config --cflags --libs kaltodrv) -o c_host
 * Windows: i686-w64-mingw32-gcc c_host.c -I include -L lib -lkaltodrv -o c_host.exe
 *          (or MSVC, 32-bit, with kaltodrv.lib)
 */
#include <stdio.h>

#include "kaltodrv.h"

static int32_t sales = 0;
static double total = 0.0;

/*
 * Called once per block of two sales, between two exchanges with the scale: data points to two
 * SaleRecords (valid only here), block counts from 1, count is the number of sales. When the
 * count is odd, the last block's second record is empty.
 */
static int32_t KALTO_CALL OnSales(const void* data, int32_t block, int32_t count) {
    const SaleRecord* records = (const SaleRecord*)data;
    for (int i = 0; i < 2; ++i) {
        const int32_t number = 2 * (block - 1) + i + 1;
        if (number > count) break;
        const SaleRecord* sale = &records[i];
        printf("sale %d of %d: PLU %d %-24s %8.3f x %8.2f = %8.2f\n", (int)number, (int)count, (int)sale->LFCode, sale->Name,
               sale->Weight, sale->UnitPrice, sale->TotalPrice);
        ++sales;
        total += sale->TotalPrice;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: c_host ADDRESS[:PORT] [SETTINGS.ini]\n");
        return 2;
    }
    const char* settings = argc > 2 ? argv[2] : "kalto.ini";
    const int32_t connected = kaltoConnectEx(0, settings, argv[1]);
    if (connected != 0) {
        fprintf(stderr, "c_host: no connection to %s (%d)\n", argv[1], (int)connected);
        return 1;
    }
    /* 0: leave the sales on the scale; 1 would have it drop them afterwards. */
    const int32_t count = kaltoUploadSaleData(0, OnSales);
    kaltoDisConnectEx(argv[1]);
    if (count < 0) {
        fprintf(stderr, "c_host: the sales upload failed\n");
        return 1;
    }
    printf("%d sales, %.2f in total\n", (int)count, total);
    return count == sales ? 0 : 1;
}
