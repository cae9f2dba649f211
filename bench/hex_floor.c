/* The "hex floor": the least work any SVF-to-binary converter must do on a
 * file of long vectors. Reads the file in 1 MiB blocks, turns pairs of hex
 * digits into bytes through a 256-entry table, skips every other character,
 * and writes the bytes to standard output.
 *
 *   hex_floor FILE > OUT
 */
#include <stdio.h>
#include <stdlib.h>

enum { kBlock = 1 << 20 };

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: hex_floor FILE\n");
        return 2;
    }
    FILE *in = fopen(argv[1], "rb");
    if (in == NULL) {
        perror(argv[1]);
        return 1;
    }
    signed char value[256];
    for (int c = 0; c < 256; c++) value[c] = -1;
    for (int c = '0'; c <= '9'; c++) value[c] = (signed char)(c - '0');
    for (int c = 'A'; c <= 'F'; c++) value[c] = (signed char)(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; c++) value[c] = (signed char)(c - 'a' + 10);

    static unsigned char block[kBlock], out[kBlock / 2 + 1];
    int high = -1;  /* a digit waiting for its partner across block ends */
    size_t got;
    while ((got = fread(block, 1, kBlock, in)) > 0) {
        size_t n = 0;
        for (size_t i = 0; i < got; i++) {
            int v = value[block[i]];
            if (v < 0) continue;
            if (high < 0) {
                high = v;
            } else {
                out[n++] = (unsigned char)(high << 4 | v);
                high = -1;
            }
        }
        fwrite(out, 1, n, stdout);
    }
    fclose(in);
    return 0;
}
