// Writes a deterministic, realistic map of about the given size: mostly
// regions and polylines with hundreds of thousands of pairs, every other
// object type, style clauses, CR LF line ends and Shift-JIS names. The map
// is in metres with 3 decimals, or with --degrees in longitude and latitude
// with 9 decimals, over an area of the same shape.
//
// usage: generate_map [--degrees] OUTPUT_BASE SIZE_MB
// SIZE_MB may have decimals (0.02 for a map of 20 KB); a map under 1 MB has
// shorter regions and polylines. Prints the map's size,
// lines and coordinate pairs, for checking a run.

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// "番号", "名称", "種別", "公園", "道路", "水路" in Shift-JIS.
constexpr const char* kColumnId = "\x94\xd4\x8d\x86";
constexpr const char* kColumnName = "\x96\xbc\x8f\xcc";
constexpr const char* kColumnKind = "\x8e\xed\x95\xca";
constexpr const char* kNames[] = {"\x8c\xf6\x89\x80", "\x93\xb9\x98\x48", "\x90\x85\x98\x48"};

class MapWriter {
public:
    MapWriter(FILE* mif, FILE* mid, bool degrees, bool small)
        : m_mif(mif), m_mid(mid), m_random(20261216), m_degrees(degrees), m_small(small) {
        // Metres, or degrees about 139.5 E, 35.5 N: a metre is 1e-5 degrees
        // there, near enough, so both maps hold the same shapes.
        m_scale = degrees ? 1e-5 : 1;
        m_offsetX = degrees ? 139.5 : 0;
        m_offsetY = degrees ? 35.5 : 0;
        m_pair = degrees ? "%.9f %.9f" : "%.3f %.3f";
    }

    void Header() {
        Write(0, "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n%s\r\n"
                 "Columns 3\r\n  %s Integer\r\n  %s Char(20)\r\n  %s Char(10)\r\nData\r\n\r\n",
              m_degrees ? "CoordSys Earth Projection 1, 104"
                        : "CoordSys NonEarth Units \"m\" Bounds (-300000, -300000) (300000, 300000)",
              kColumnId, kColumnName, kColumnKind);
    }

    void Object(long index) {
        const int pick = static_cast<int>(index % 20);
        m_x = m_offsetX + Uniform(-150000, 150000) * m_scale;
        m_y = m_offsetY + Uniform(-150000, 150000) * m_scale;
        if (pick < 9) {
            Region();
        } else if (pick < 17) {
            Pline();
        } else {
            Other(index);
        }
        std::fprintf(m_mid, "%ld,\"%s%ld\",\"%s\"\r\n", index + 1, kNames[index % 3], index, kNames[(index + 1) % 3]);
    }

    long Bytes() const { return std::ftell(m_mif); }
    long Lines() const { return m_lines; }
    long Pairs() const { return m_pairs; }

private:
    double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }

    // `text` with every "%P" replaced by the format of a pair in the map's
    // unit.
    std::string Pairs(std::string text) const {
        for (size_t at = text.find("%P"); at != std::string::npos; at = text.find("%P", at)) {
            text.replace(at, 2, m_pair);
            at += m_pair.size();
        }
        return text;
    }

    void Pair() {
        m_x += Uniform(-20, 20) * m_scale;
        m_y += Uniform(-20, 20) * m_scale;
        Write(1, Pairs("%P\r\n").c_str(), m_x, m_y);
    }

    // Writes `pairs` coordinate pairs in one formatted piece of text, and
    // counts its lines.
    template <typename... Args>
    void Write(long pairs, const char* format, Args... args) {
        m_pairs += pairs;
        for (const char* p = format; *p; ++p) m_lines += *p == '\n';
        std::fprintf(m_mif, format, args...);
    }

    void Region() {
        const int polygons = 1 + static_cast<int>(m_random() % 3);
        Write(0, "Region  %d\r\n", polygons);
        for (int p = 0; p < polygons; ++p) {
            const int points = m_small ? 5 + static_cast<int>(m_random() % 50) : 20 + static_cast<int>(m_random() % 200);
            Write(0, "  %d\r\n", points);
            for (int i = 0; i < points; ++i) Pair();
        }
        Write(1, Pairs("    Pen (1,2,0)\r\n    Brush (2,16777215,16777215)\r\n    Center %P\r\n").c_str(), m_x, m_y);
    }

    void Pline() {
        const int points = m_small ? 3 + static_cast<int>(m_random() % 40) : 10 + static_cast<int>(m_random() % 150);
        Write(0, "Pline %d\r\n", points);
        for (int i = 0; i < points; ++i) Pair();
        Write(0, "    Pen (1,2,0)\r\n");
    }

    void Other(long index) {
        const double x = m_x, y = m_y;
        // Sizes of shapes, in the map's unit.
        const double d5 = 5 * m_scale, d10 = 10 * m_scale, d20 = 20 * m_scale, d30 = 30 * m_scale, d8 = 8 * m_scale,
                     d4 = 4 * m_scale;
        switch (index % 10) {
        case 7:
            Write(1, Pairs("Point %P\r\n    Symbol (35,0,12)\r\n").c_str(), x, y);
            break;
        case 8:
            Write(2, Pairs("Line %P %P\r\n    Pen (1,2,0)\r\n").c_str(), x, y, x + d10, y + d5);
            break;
        default:
            switch ((index / 20) % 8) {
            case 0:
                Write(3,
                      Pairs("Text \"%s\"\r\n    %P %P\r\n    Font (\"IPAGothic\",0,12,0)\r\n"
                            "    Label Line Simple %P\r\n")
                          .c_str(),
                      kNames[index % 3], x, y, x + d20, y + d8, x + d10, y + d4);
                break;
            case 1:
                Write(2, Pairs("Arc %P %P 0 90\r\n    Pen (1,2,0)\r\n").c_str(), x, y, x + d30, y + d30);
                break;
            case 2:
                Write(2, Pairs("Rect %P %P\r\n    Brush (1,0,16777215)\r\n").c_str(), x, y, x + d30, y + d20);
                break;
            case 3:
                Write(2, Pairs("RoundRect %P %P %s\r\n").c_str(), x, y, x + d30, y + d20, m_degrees ? "0.00005" : "5");
                break;
            case 4:
                Write(2, Pairs("Ellipse %P %P\r\n").c_str(), x, y, x + d30, y + d20);
                break;
            case 5:
                Write(0, "Multipoint 3\r\n");
                for (int i = 0; i < 3; ++i) Pair();
                break;
            case 6:
                Write(0, "Collection 2\r\n  Region 1\r\n    4\r\n");
                for (int i = 0; i < 4; ++i) Pair();
                Write(0, "  Pline 2\r\n");
                for (int i = 0; i < 2; ++i) Pair();
                break;
            default:
                Write(0, "None\r\n");
                break;
            }
        }
    }

    FILE* m_mif;
    FILE* m_mid;
    std::mt19937_64 m_random;
    bool m_degrees;
    bool m_small;  // shorter lines, so that a map of a few KB holds many objects
    double m_scale, m_offsetX, m_offsetY;
    std::string m_pair;  // the printf format of one pair
    double m_x = 0, m_y = 0;
    long m_lines = 0;
    long m_pairs = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bool degrees = argc == 4 && std::string(argv[1]) == "--degrees";
    if (argc != (degrees ? 4 : 3)) {
        std::fprintf(stderr, "usage: generate_map [--degrees] OUTPUT_BASE SIZE_MB\n");
        return 2;
    }
    const std::string base = argv[degrees ? 2 : 1];
    const long target = static_cast<long>(std::atof(argv[degrees ? 3 : 2]) * 1e6);
    FILE* mif = std::fopen((base + ".MIF").c_str(), "wb");
    FILE* mid = std::fopen((base + ".MID").c_str(), "wb");
    if (mif == nullptr || mid == nullptr) {
        std::perror(base.c_str());
        return 1;
    }
    MapWriter writer(mif, mid, degrees, target < 1000000);
    writer.Header();
    for (long index = 0; writer.Bytes() < target; ++index) writer.Object(index);
    const long bytes = writer.Bytes();
    const bool ok = std::fclose(mif) == 0 && std::fclose(mid) == 0;
    std::printf("%s.MIF: %ld bytes, %ld lines, %ld pairs\n", base.c_str(), bytes, writer.Lines(), writer.Pairs());
    return ok ? 0 : 1;
}
