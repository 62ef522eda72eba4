// vorka_make_sample PATH RECORDS [TRAILING_BYTES]
// Writes the first RECORDS records of the sample data set in layout 04 to PATH, followed by
// TRAILING_BYTES bytes of a partial record when given. The bundled samples/VORKA.DAT is
// `vorka_make_sample samples/VORKA.DAT 40`.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "samples/sample_data.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s PATH RECORDS [TRAILING_BYTES]\n", argv[0]);
        return 2;
    }
    const unsigned long long count = std::strtoull(argv[2], nullptr, 10);
    const unsigned long trailing = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
    if (trailing >= sizeof(converter::Layout04Record)) {
        std::fprintf(stderr, "%s: a partial record has fewer than 72 bytes\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    static converter::Layout04Record block[4096];
    for (unsigned long long done = 0; done < count;) {
        const std::size_t n = count - done < 4096 ? static_cast<std::size_t>(count - done) : 4096;
        sample::records(done, n, block);
        std::fwrite(block, sizeof block[0], n, out);
        done += n;
    }
    const converter::Layout04Record partial = sample::record(count);
    std::fwrite(&partial, 1, trailing, out);
    const bool write_failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || write_failed) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
