// Digests of files on disk, apart from the digest code itself, which the data builder shares.
#include "data/sha1.h"

#include "platform/os.h"

#include <cstdint>
#include <cstdio>

bool sha1_of_file(const char* path, size_t limit, char text[41]) {
    FILE* f = os_open_regular_file(path);
    if (!f) return false;
    Sha1 sha;
    sha1_begin(sha);
    uint8_t block[256];
    size_t fed = 0;
    size_t n = 0;
    while (fed < limit && (n = fread(block, 1, sizeof block, f)) > 0) {
        if (n > limit - fed) n = limit - fed;
        sha1_feed(sha, block, n);
        fed += n;
    }
    fclose(f);
    uint8_t digest[20];
    sha1_end(sha, digest);
    sha1_hex(digest, text);
    return true;
}
