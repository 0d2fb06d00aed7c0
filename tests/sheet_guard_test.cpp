// The sprite sheet's guard: which BMP headers and which kinds of file may reach the loader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/sheet_guard.h"
#include "support.h"

namespace {

// Builds BMP files byte by byte and checks which of them a sprite sheet guard accepts, and in
// which words it refuses the others. A Bmp describes a file, fileOf turns it into bytes by way of
// put, and judge passes those bytes to judgeSheet without touching the disk. The first two tests
// are tables run through that path, one of files to accept and one of files to refuse. The last
// test puts real files, links, a FIFO and a folder on disk and calls readSheetFile, checking its
// return value, the bytes it hands back and the text it leaves in SDL's error string.
constexpr uint32_t CORE = 12, INFO = 40, V2 = 52, V3 = 56, V4 = 108, V5 = 124;
constexpr uint32_t PLAIN = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3;

// The tables fill this by position, so the order of the fields matters: swapping two of them would
// change the meaning of the cases while they still compile. Width and height are signed and 64
// bits wide so that one type holds a top-down height of -256, INT32_MIN and 65537 alike.
struct Bmp {
    uint32_t headerBytes;
    int64_t width;
    int64_t height;
    uint32_t bits;
    uint32_t compression;
    size_t size; // of the whole file
    uint32_t colours = 0;
    int64_t dataOffset = -1; // -1: right after the header
};

// Writes the lowest `count` bytes of the value, least significant first, and drops the rest. A
// negative height arrives as its two's complement, so -256 in four bytes becomes 00 FF FF FF.
// There is no bounds check: the vector must already reach at + count.
void put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The whole file: the headers as given, then zeros.
std::vector<uint8_t> fileOf(const Bmp& bmp) {
    // The buffer starts out large enough for the whole header even when the case asks for a
    // shorter file, since put would otherwise write past its end. A V5 case of 100 bytes is built
    // in 14 + 124 = 138.
    std::vector<uint8_t> bytes(std::max<size_t>(bmp.size, 14 + bmp.headerBytes));
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(bytes, 2, bmp.size, 4);
    put(bytes, 10, bmp.dataOffset < 0 ? 14 + bmp.headerBytes : bmp.dataOffset, 4);
    put(bytes, 14, bmp.headerBytes, 4);
    // The core header has 16-bit sizes and no place for compression or a colour count, so those
    // two fields of the Bmp are ignored here. A header length below 40 that is not 12, such as 13
    // or 39, gets neither layout, only its length.
    if (bmp.headerBytes == CORE) {
        put(bytes, 18, static_cast<uint64_t>(bmp.width), 2);
        put(bytes, 20, static_cast<uint64_t>(bmp.height), 2);
        put(bytes, 22, 1, 2);
        put(bytes, 24, bmp.bits, 2);
    } else if (bmp.headerBytes >= INFO) {
        put(bytes, 18, static_cast<uint64_t>(bmp.width), 4);
        put(bytes, 22, static_cast<uint64_t>(bmp.height), 4);
        put(bytes, 26, 1, 2);
        put(bytes, 28, bmp.bits, 2);
        put(bytes, 30, bmp.compression, 4);
        put(bytes, 46, bmp.colours, 4);
    }
    // Cuts the file to the size asked for only after all fields are written. With a size of 16
    // even the header's own length field, at bytes 14 to 17, loses its second half.
    bytes.resize(bmp.size);
    return bytes;
}

// An empty vector may give a null data pointer, so the empty case relies on the length of 0 being
// looked at before any byte.
SheetVerdict judge(const std::vector<uint8_t>& file) {
    return judgeSheet(file.data(), file.size());
}

// Rows of 32 pixels at 24 bits are 96 bytes; the game's own sheet is 32x256.
constexpr size_t SHEET_24 = 54 + 96 * 256;
// The longest run-length coding of 4096x256 pixels, each a run of its own, after the header.
constexpr size_t LONGEST_RLE_4096x256 = 54 + 2 * 4096 * 256 + 2 * 256 + 2;
constexpr size_t MAX_BYTES = static_cast<size_t>(MAX_SHEET_BYTES);

TEST(SheetGuard, LetsThroughWhatASpriteSheetCanBe) {
    struct Case {
        const char* name;
        Bmp bmp;
    };
    // Several cases sit exactly on a limit: 4096x256 and 1024x1024 are both 1048576 pixels.
    // Run-length files may be far shorter than their picture, as with 4096x256 in 64 bytes, and a
    // plain file may be longer than its pixels need: 1024x1024 at 32 bits takes 4194304 bytes of
    // the 8388608 allowed.
    const Case cases[] = {
        {"the game's sheet", {INFO, 32, 256, 24, PLAIN, SHEET_24}},
        {"top-down", {INFO, 32, -256, 24, PLAIN, SHEET_24}},
        {"OS/2 core header", {CORE, 32, 256, 24, PLAIN, 26 + 96 * 256}},
        {"V5 with bit fields", {V5, 32, 256, 32, BITFIELDS, 138 + 128 * 256}},
        {"RLE8 as wide as allowed", {INFO, 4096, 256, 8, RLE8, 64}},
        {"RLE4 with every pixel allowed", {V4, 1024, -1024, 4, RLE4, 200}},
        {"a full 8-bit palette", {INFO, 32, 256, 8, PLAIN, 54 + 1024 + 32 * 256, 256}},
        {"rows of 9 bytes padded to 12", {INFO, 3, 256, 24, PLAIN, 54 + 12 * 256}},
        {"RLE8 in its longest coding", {INFO, 4096, 256, 8, RLE8, LONGEST_RLE_4096x256}},
        {"RLE4 in its longest coding", {INFO, 4096, 256, 4, RLE4, LONGEST_RLE_4096x256}},
        {"as large a file as allowed", {INFO, 1024, 1024, 32, PLAIN, MAX_BYTES}},
    };
    for (const Case& c : cases) {
        SheetVerdict verdict = judge(fileOf(c.bmp));
        EXPECT_FALSE(verdict.refused) << c.name << ": " << verdict.why;
    }
}

TEST(SheetGuard, RefusesHeadersThatClaimFarTooMuchOrMakeNoSense) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* why;
    };
    // Starts after the dimensions so that cases of different sizes can share it; cases that spell
    // out their dimensions also check that the numbers are reported correctly.
    const char* BEYOND = "pixels, beyond any sprite sheet (at most 4096 a side, 1048576 in all)";
    std::vector<uint8_t> halfSheet = fileOf({INFO, 32, 256, 24, PLAIN, SHEET_24});
    // Shortened after fileOf has run, so the size field in the header still gives the full 24630
    // bytes while 12315 remain. Asking fileOf for half the size would have written the smaller
    // number there.
    halfSheet.resize(SHEET_24 / 2);
    // Some numbers are picked to wrap in 32 bits: 65536 x 65537 would come out as 65536 pixels,
    // and 0x40000000 colours of four bytes each as 0. The expected words also fix which complaint
    // wins when several apply: the 64-byte JPEG case lacks its pixels too, yet must be refused for
    // its compression.
    const Case cases[] = {
        {"RLE8 claiming 16000x16000", fileOf({INFO, 16000, 16000, 8, RLE8, 64}), BEYOND},
        {"OS/2 core claiming 21000x65535", fileOf({CORE, 21000, 65535, 24, PLAIN, 126}),
         "claims 21000x65535 pixels, beyond"},
        {"RLE8 claiming 65536x65537, past 32 bits", fileOf({INFO, 65536, 65537, 8, RLE8, 64}),
         "claims 65536x65537 pixels, beyond"},
        {"plain claiming 65536x65536", fileOf({INFO, 65536, 65536, 24, PLAIN, 154}), BEYOND},
        {"V2 bit fields claiming 5000x5000", fileOf({V2, 5000, 5000, 16, BITFIELDS, 200}), BEYOND},
        {"V3 RLE4 claiming 4097x1", fileOf({V3, 4097, 1, 4, RLE4, 200}), "4097x1 pixels, beyond"},
        {"V4 RLE8 claiming 1x4097", fileOf({V4, 1, 4097, 8, RLE8, 200}), "1x4097 pixels, beyond"},
        {"V5 top-down RLE8 claiming 16000x16000", fileOf({V5, 16000, -16000, 8, RLE8, 200}),
         "16000x16000 pixels, beyond"},
        {"one pixel past 1 Mi", fileOf({INFO, 1024, 1025, 8, RLE8, 64}), BEYOND},
        {"the lowest height", fileOf({INFO, 1, INT32_MIN, 8, RLE8, 64}), BEYOND},
        {"no width", fileOf({INFO, 0, 256, 24, PLAIN, 64}), "claims 0x256 pixels, which is no"},
        {"negative width", fileOf({INFO, -32, 256, 24, PLAIN, 64}), "-32x256 pixels, which is no"},
        {"no height", fileOf({INFO, 32, 0, 24, PLAIN, 64}), "32x0 pixels, which is no"},
        {"no bits", fileOf({INFO, 32, 256, 0, PLAIN, SHEET_24}), "claims 0 bits per pixel"},
        {"64 bits", fileOf({INFO, 32, 256, 64, PLAIN, SHEET_24}), "claims 64 bits per pixel"},
        {"JPEG inside", fileOf({INFO, 32, 256, 24, 4, 64}), "compressed in an unknown way (4)"},
        {"a palette too big", fileOf({INFO, 32, 256, 8, PLAIN, 54 + 32 * 256, 0x40000000}),
         "claims 1073741824 colours for 8 bits per pixel"},
        {"a header of 13 bytes", fileOf({13, 32, 256, 24, PLAIN, 64}), "no known kind (13 bytes)"},
        {"a header of 39 bytes", fileOf({39, 32, 256, 24, PLAIN, 64}), "no known kind (39 bytes)"},
        {"a header of 125 bytes", fileOf({125, 32, 256, 24, PLAIN, 200}), "(125 bytes)"},
        {"a V5 header cut short", fileOf({V5, 32, 256, 24, RLE8, 100}), "header is cut short"},
        {"only the file header", fileOf({INFO, 32, 256, 24, PLAIN, 16}), "header is cut short"},
        {"half the game's sheet", halfSheet, "claims 32x256 pixels, more than the file holds"},
        {"padded rows, one byte short", fileOf({INFO, 3, 256, 24, PLAIN, 54 + 12 * 256 - 1}),
         "claims 3x256 pixels, more than the file holds"},
        {"bit fields short of their pixels", fileOf({INFO, 32, 256, 32, BITFIELDS, SHEET_24}),
         "more than the file holds"},
        {"pixels said to start past the end",
         fileOf({INFO, 32, 256, 24, PLAIN, SHEET_24, 0, 0xFFFFFFFF}), "more than the file holds"},
        {"RLE8 one byte past its longest coding",
         fileOf({INFO, 4096, 256, 8, RLE8, LONGEST_RLE_4096x256 + 1}),
         "the BMP's run-length pixels take 2097667 bytes, more than 4096x256 pixels ever need "
         "(2097666)"},
        {"top-down RLE4 one byte past its longest coding",
         fileOf({V5, 4096, -256, 4, RLE4, LONGEST_RLE_4096x256 + 124 - 40 + 1}),
         "take 2097667 bytes, more than 4096x256 pixels ever need"},
        {"a 1x1 RLE8 picture in 7 bytes of codes", fileOf({INFO, 1, 1, 8, RLE8, 54 + 7}),
         "take 7 bytes, more than 1x1 pixels ever need (6)"},
        {"a file one byte past the largest", fileOf({INFO, 1024, 1024, 32, PLAIN, MAX_BYTES + 1}),
         "the file is 8388609 bytes, more than any sprite sheet needs (at most 8388608)"},
        {"not a BMP", {'G', 'I', 'F', '8', '9', 'a'}, "not a Windows BMP file"},
        {"one byte", {'B'}, "not a Windows BMP file"},
        {"empty", {}, "the file is empty"},
    };
    for (const Case& c : cases) {
        SheetVerdict verdict = judge(c.file);
        EXPECT_TRUE(verdict.refused) << c.name;
        // A fragment is enough here, so that a case need only spell out the part of the message it
        // is about.
        EXPECT_NE(std::string(verdict.why).find(c.why), std::string::npos)
            << c.name << ": " << verdict.why;
    }
}

// An RLE8 header claiming 4096x256 and then `size` bytes in all, the rest a hole in the file,
// which reads as zeros: row-end codes, every one of them.
void writeRowEnds(const std::string& path, size_t size) {
    std::vector<uint8_t> header = fileOf({INFO, 4096, 256, 8, RLE8, 54});
    // The temporary stream is flushed and closed at the end of this statement, so the header is on
    // disk before truncate extends the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

// Whatever lies at the path, the read returns at once with the whole file or nothing: a FIFO
// with no writer would block an ordinary open for good, a device would feed the loader without
// end, and a huge file is refused unread.
TEST(SheetGuard, ReadsOnlyARegularFileOfASheetsSize) {
    std::string folder = privateFolder() + "sheet-guard";
    // mkdir fails if the folder already exists, which is why the test removes it at the end.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string good = folder + "/good.bmp";
    writeTestSheet(good);
    std::ofstream(folder + "/empty.bmp");
    ASSERT_EQ(mkfifo((folder + "/fifo.bmp").c_str(), 0600), 0);
    // Reached through a link, so the case also shows that the kind of the link's target is what
    // gets reported, not the link itself.
    ASSERT_EQ(symlink("/dev/zero", (folder + "/zero.bmp").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/folder.bmp").c_str(), 0700), 0);
    // The two links point at each other, so resolving either one never reaches a file and the open
    // fails with the system's own error.
    ASSERT_EQ(symlink("loop-b.bmp", (folder + "/loop.bmp").c_str()), 0);
    ASSERT_EQ(symlink("loop.bmp", (folder + "/loop-b.bmp").c_str()), 0);
    ASSERT_EQ(symlink("gone.bmp", (folder + "/dangling.bmp").c_str()), 0);
    writeRowEnds(folder + "/huge.bmp", size_t{1} << 30);
    // Exactly the largest size allowed, so it passes the limit that stops huge.bmp and has to be
    // caught by the run-length bound instead: 8388608 - 54 = 8388554 bytes of codes against
    // 2097666.
    writeRowEnds(folder + "/row-ends.bmp", MAX_BYTES);
    struct Case {
        std::string name;
        std::string error; // "" when the file may be loaded
    };
    const Case cases[] = {
        {"good.bmp", ""},
        {"missing.bmp", "Couldn't open " + folder + "/missing.bmp: No such file or directory"},
        {"dangling.bmp", "Couldn't open " + folder + "/dangling.bmp: No such file or directory"},
        {"loop.bmp", "Couldn't open " + folder + "/loop.bmp: Too many levels of symbolic links"},
        {"empty.bmp", "the file is empty"},
        {"fifo.bmp", folder + "/fifo.bmp is a FIFO, not a regular file"},
        {"zero.bmp", folder + "/zero.bmp is a device, not a regular file"},
        {"folder.bmp", folder + "/folder.bmp is a directory, not a regular file"},
        {"huge.bmp", "the file is 1073741824 bytes, more than any sprite sheet needs (at most "
                     "8388608)"},
        {"row-ends.bmp", "the BMP's run-length pixels take 8388554 bytes, more than 4096x256 "
                         "pixels ever need (2097666)"},
    };
    for (const Case& c : cases) {
        // SDL keeps its last error until it is replaced or cleared, so without this good.bmp,
        // which expects an empty string, could see a message left from earlier.
        SDL_ClearError();
        std::string path = folder + "/" + c.name;
        // Filled beforehand so that a refusal must empty the vector, and a successful read must
        // replace its content rather than append to it.
        std::vector<uint8_t> bytes{1, 2, 3};
        EXPECT_EQ(readSheetFile(path.c_str(), bytes), c.error.empty()) << c.name;
        EXPECT_EQ(SDL_GetError(), c.error) << c.name;
        std::string expected = c.error.empty() ? fileText(path) : "";
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << c.name;
    }
    // Removes the links themselves without following them, so /dev/zero is not touched.
    std::filesystem::remove_all(folder);
}

} // namespace
