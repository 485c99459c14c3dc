// Draws the line pieces of the tree pages as GIF files: makeConnectorImages <folder>.
//
// Every piece is a cell of the line row under a row of persons. Its arms run from the centre
// to the middle of an edge: o up, u down, l left, r right. The arms of neighbouring cells meet
// at the cell edges, so a row of pieces makes one continuous line as long as each column is as
// wide as its piece: the plain pieces fit names of up to 9 characters, the wide ones ("2")
// longer names. "etc" continues downwards in dots: further generations not shown.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kHeight = 20;
constexpr int kNarrow = 64;
constexpr int kWide = 128;
constexpr int kThickness = 2;
// The colour of the page's names.
constexpr uint8_t kLine[3] = {0x80, 0x00, 0x00};

struct Picture {
    int width;
    std::vector<uint8_t> pixels; // 0 transparent, 1 line
    explicit Picture(int w) : width(w), pixels(static_cast<size_t>(w * kHeight), 0) {}
    void fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (x >= 0 && x < width && y >= 0 && y < kHeight)
                    pixels[static_cast<size_t>(y * width + x)] = 1;
    }
};

Picture draw(const std::string& arms, int width) {
    Picture p(width);
    const int cx = width / 2 - kThickness / 2; // left column of the vertical line
    const int cy = kHeight / 2 - kThickness / 2;
    const int cx1 = cx + kThickness - 1;
    const int cy1 = cy + kThickness - 1;
    if (arms == "etc") {
        p.fill(cx, 0, cx1, cy1);
        for (int y = cy1 + 3; y < kHeight; y += 4)
            p.fill(cx, y, cx1, y + 1);
        return p;
    }
    for (const char arm : arms) {
        switch (arm) {
        case 'o':
            p.fill(cx, 0, cx1, cy1);
            break;
        case 'u':
            p.fill(cx, cy, cx1, kHeight - 1);
            break;
        case 'l':
            p.fill(0, cy, cx1, cy1);
            break;
        case 'r':
            p.fill(cx, cy, width - 1, cy1);
            break;
        default:
            break; // "e" and "i" of the two unused pieces carry no arm
        }
    }
    return p;
}

// GIF89a with a two-colour table, colour 0 transparent, LZW-compressed.
class GifWriter {
public:
    std::vector<uint8_t> encode(const Picture& p) {
        out.clear();
        put("GIF89a");
        word(static_cast<uint16_t>(p.width));
        word(kHeight);
        out.push_back(0x80); // global colour table of 2 entries
        out.push_back(0);
        out.push_back(0);
        const uint8_t white[3] = {0xFF, 0xFF, 0xFF};
        out.insert(out.end(), white, white + 3);
        out.insert(out.end(), kLine, kLine + 3);
        const uint8_t control[] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00};
        out.insert(out.end(), control, control + sizeof control);
        out.push_back(0x2C);
        word(0);
        word(0);
        word(static_cast<uint16_t>(p.width));
        word(kHeight);
        out.push_back(0);
        out.push_back(kMinCodeSize);
        lzw(p.pixels);
        out.push_back(0);
        out.push_back(0x3B);
        return out;
    }

private:
    static constexpr int kMinCodeSize = 2;
    static constexpr int kClear = 1 << kMinCodeSize;
    static constexpr int kEnd = kClear + 1;

    void put(const char* s) {
        while (*s)
            out.push_back(static_cast<uint8_t>(*s++));
    }
    void word(uint16_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    void code(int c, int size) {
        bits |= static_cast<uint32_t>(c) << bitCount;
        bitCount += size;
        while (bitCount >= 8) {
            data.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    }
    void lzw(const std::vector<uint8_t>& pixels) {
        data.clear();
        bits = 0;
        bitCount = 0;
        std::map<std::pair<int, int>, int> table;
        int size = kMinCodeSize + 1;
        int next = kEnd + 1;
        code(kClear, size);
        int prefix = pixels.front();
        for (size_t i = 1; i < pixels.size(); ++i) {
            const int k = pixels[i];
            const auto found = table.find({prefix, k});
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            code(prefix, size);
            if (next < 4096) {
                table[{prefix, k}] = next++;
                if (next > (1 << size) && size < 12) ++size;
            } else {
                code(kClear, size);
                table.clear();
                size = kMinCodeSize + 1;
                next = kEnd + 1;
            }
            prefix = k;
        }
        code(prefix, size);
        code(kEnd, size);
        if (bitCount > 0) data.push_back(static_cast<uint8_t>(bits & 0xFF));
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data.size() - i);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), data.begin() + static_cast<long>(i),
                       data.begin() + static_cast<long>(i + n));
        }
    }

    std::vector<uint8_t> out;
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int bitCount = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeConnectorImages <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const char* names[] = {"ou", "lr", "our", "oul", "oulr", "olr", "lru", "ore", "oli", "ru", "lu", "etc"};
    GifWriter gif;
    for (const char* name : names) {
        for (const bool wide : {false, true}) {
            const std::string path = folder + "/" + name + (wide ? "2" : "") + ".gif";
            const std::vector<uint8_t> bytes = gif.encode(draw(name, wide ? kWide : kNarrow));
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
                std::fprintf(stderr, "makeConnectorImages: cannot write %s\n", path.c_str());
                if (f) std::fclose(f);
                return 1;
            }
            std::fclose(f);
        }
    }
    return 0;
}
