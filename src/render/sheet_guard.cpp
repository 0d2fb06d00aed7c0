// The sprite sheet's guard: the file read once with POSIX calls, and its bytes judged before
// SDL decodes anything.
#include "render/sheet_guard.h"

#include "platform/platform.h"

#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t FILE_HEADER_BYTES = 14;
constexpr uint32_t CORE_HEADER_BYTES = 12; // OS/2's: 16-bit sides, no compression
constexpr uint32_t INFO_HEADER_BYTES = 40; // Windows': 32-bit sides, then V2 to V5 grow it
constexpr uint32_t LARGEST_HEADER_BYTES = 124;
constexpr uint32_t COMPRESSION_NONE = 0;
constexpr uint32_t COMPRESSION_RLE8 = 1;
constexpr uint32_t COMPRESSION_RLE4 = 2;
constexpr uint32_t COMPRESSION_BITFIELDS = 3; // uncompressed, with colour masks
constexpr uint32_t LAST_COMPRESSION = 3;      // none, RLE8, RLE4, bit fields

uint32_t littleEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

int64_t signed32(uint32_t value) {
    return static_cast<int32_t>(value);
}

SheetVerdict refuse(const char* format, ...) {
    SheetVerdict verdict{};
    verdict.refused = true;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(verdict.why, sizeof verdict.why, format, arguments);
    va_end(arguments);
    return verdict;
}

bool isSheetDepth(uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t readUpTo(int fd, uint8_t* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t now = read(fd, buffer + got, size - got);
        if (now < 0 && errno == EINTR) {
            continue;
        }
        if (now < 0) {
            return -1;
        }
        if (now == 0) {
            break;
        }
        got += static_cast<size_t>(now);
    }
    return static_cast<ssize_t>(got);
}

// The file's size alone, before any of it is read.
SheetVerdict judgeSize(int64_t size) {
    if (size == 0) {
        return refuse("the file is empty");
    }
    if (size > MAX_SHEET_BYTES) {
        return refuse("the file is %lld bytes, more than any sprite sheet needs (at most %lld)",
                      static_cast<long long>(size), static_cast<long long>(MAX_SHEET_BYTES));
    }
    return SheetVerdict{};
}

// The most bytes a run-length coding of a picture can take: every pixel a run of its own, two
// bytes in either coding (a longer run, or absolute pixels, take fewer a pixel), and two more
// for the end of each row and for the end of the picture.
int64_t longestRunLengthCoding(int64_t width, int64_t rows) {
    return 2 * width * rows + 2 * rows + 2;
}

} // namespace

// Deliberate: every SDL 1.2 loader allocates the whole picture a header claims before it
// reads a pixel, and some fill or convert it too: a 64-byte file claiming 16000x16000 made
// gigabytes. Only what a sprite sheet can be gets through; the loaders judge the rest.
SheetVerdict judgeSheet(const uint8_t* bytes, size_t size) {
    int64_t fileSize = static_cast<int64_t>(size);
    SheetVerdict sized = judgeSize(fileSize);
    if (sized.refused) {
        return sized;
    }
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        return refuse("not a Windows BMP file");
    }
    if (size < FILE_HEADER_BYTES + 4) {
        return refuse("the BMP header is cut short");
    }
    uint32_t headerBytes = littleEndian(bytes + 14, 4);
    if (headerBytes != CORE_HEADER_BYTES &&
        (headerBytes < INFO_HEADER_BYTES || headerBytes > LARGEST_HEADER_BYTES)) {
        return refuse("the BMP header is of no known kind (%u bytes)",
                      static_cast<unsigned>(headerBytes));
    }
    if (size < FILE_HEADER_BYTES + headerBytes) {
        return refuse("the BMP header is cut short");
    }

    bool core = headerBytes == CORE_HEADER_BYTES;
    int64_t width = core ? littleEndian(bytes + 18, 2) : signed32(littleEndian(bytes + 18, 4));
    int64_t height = core ? littleEndian(bytes + 20, 2) : signed32(littleEndian(bytes + 22, 4));
    uint32_t bitsPerPixel = littleEndian(bytes + (core ? 24 : 28), 2);
    uint32_t compression = core ? COMPRESSION_NONE : littleEndian(bytes + 30, 4);
    uint32_t colours = core ? 0 : littleEndian(bytes + 46, 4);
    int64_t dataOffset = littleEndian(bytes + 10, 4);

    // A negative height means the rows are stored top-down; the picture is as tall.
    int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0) {
        return refuse("the BMP header claims %lldx%lld pixels, which is no picture",
                      static_cast<long long>(width), static_cast<long long>(height));
    }
    if (width > MAX_SHEET_SIDE || rows > MAX_SHEET_SIDE || width * rows > MAX_SHEET_PIXELS) {
        return refuse("the BMP header claims %lldx%lld pixels, beyond any sprite sheet (at most "
                      "%lld a side, %lld in all)",
                      static_cast<long long>(width), static_cast<long long>(rows),
                      static_cast<long long>(MAX_SHEET_SIDE),
                      static_cast<long long>(MAX_SHEET_PIXELS));
    }
    if (!isSheetDepth(bitsPerPixel)) {
        return refuse("the BMP header claims %u bits per pixel, not 1, 4, 8, 16, 24 or 32",
                      static_cast<unsigned>(bitsPerPixel));
    }
    if (compression > LAST_COMPRESSION) {
        return refuse("the BMP pixels are compressed in an unknown way (%u)",
                      static_cast<unsigned>(compression));
    }
    if (bitsPerPixel <= 8 && colours > (uint32_t{1} << bitsPerPixel)) {
        return refuse("the BMP header claims %u colours for %u bits per pixel",
                      static_cast<unsigned>(colours), static_cast<unsigned>(bitsPerPixel));
    }
    // Uncompressed pixels have a fixed size, so a file too short to hold them is broken.
    if (compression == COMPRESSION_NONE || compression == COMPRESSION_BITFIELDS) {
        int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        if (rowBytes * rows > fileSize - dataOffset) {
            return refuse("the BMP header claims %lldx%lld pixels, more than the file holds",
                          static_cast<long long>(width), static_cast<long long>(rows));
        }
    }
    // A run-length decoder reads codes until the picture's end code or the file's end, however
    // many rows they skip, so a file of nothing but row ends keeps one busy for seconds. No
    // picture of the claimed size needs more codes than its longest coding.
    if (compression == COMPRESSION_RLE8 || compression == COMPRESSION_RLE4) {
        int64_t codeBytes = dataOffset < fileSize ? fileSize - dataOffset : 0;
        int64_t longest = longestRunLengthCoding(width, rows);
        if (codeBytes > longest) {
            return refuse("the BMP's run-length pixels take %lld bytes, more than %lldx%lld "
                          "pixels ever need (%lld)",
                          static_cast<long long>(codeBytes), static_cast<long long>(width),
                          static_cast<long long>(rows), static_cast<long long>(longest));
        }
    }
    return SheetVerdict{};
}

bool readSheetFile(const char* path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    RegularFile file = openRegularFile(path);
    switch (file.problem) {
    case FILE_OPEN:
        break;
    case FILE_NOT_OPENED:
        // SDL's words for a file it cannot open, which players may know, and the reason, which
        // tells a missing file from a dangling link, a loop of links or a file not theirs.
        SDL_SetError("Couldn't open %s: %s", path, std::strerror(file.error));
        return false;
    case FILE_NOT_EXAMINED:
        SDL_SetError("Couldn't tell what %s is: %s", path, std::strerror(file.error));
        return false;
    case FILE_NOT_REGULAR:
        SDL_SetError("%s is %s, not a regular file", path, file.kind);
        return false;
    }
    // Refused on its size alone, a huge file is never read.
    SheetVerdict verdict = judgeSize(file.size);
    if (!verdict.refused) {
        // Only as many bytes as the file had when it was opened: one that grows meanwhile
        // is judged and decoded as it was, one that shrinks as what is left of it.
        bytes.resize(static_cast<size_t>(file.size));
        ssize_t got = readUpTo(file.fd, bytes.data(), bytes.size());
        if (got < 0) {
            int error = errno;
            close(file.fd);
            bytes.clear();
            SDL_SetError("Couldn't read %s: %s", path, std::strerror(error));
            return false;
        }
        bytes.resize(static_cast<size_t>(got));
        verdict = judgeSheet(bytes.data(), bytes.size());
    }
    close(file.fd);
    if (verdict.refused) {
        bytes.clear();
        SDL_SetError("%s", verdict.why);
        return false;
    }
    return true;
}
