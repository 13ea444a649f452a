// Writes a deterministic, realistic map of about the given size: mostly
// regions and polylines with hundreds of thousands of pairs, every other
// object type, style clauses, CR LF line ends and Shift-JIS names.
//
// usage: generate_map OUTPUT_BASE SIZE_MB
// Prints the map's size, lines and coordinate pairs, for checking a run.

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
    MapWriter(FILE* mif, FILE* mid) : m_mif(mif), m_mid(mid), m_random(20261216) {}

    void Header() {
        Write(0,
                     "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n"
                     "CoordSys NonEarth Units \"m\" Bounds (-300000, -300000) (300000, 300000)\r\n"
                     "Columns 3\r\n  %s Integer\r\n  %s Char(20)\r\n  %s Char(10)\r\nData\r\n\r\n",
                     kColumnId, kColumnName, kColumnKind);
    }

    void Object(long index) {
        const int pick = static_cast<int>(index % 20);
        m_x = Uniform(-150000, 150000);
        m_y = Uniform(-150000, 150000);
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

    void Pair() {
        m_x += Uniform(-20, 20);
        m_y += Uniform(-20, 20);
        Write(1, "%.3f %.3f\r\n", m_x, m_y);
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
            const int points = 20 + static_cast<int>(m_random() % 200);
            Write(0, "  %d\r\n", points);
            for (int i = 0; i < points; ++i) Pair();
        }
        Write(1, "    Pen (1,2,0)\r\n    Brush (2,16777215,16777215)\r\n    Center %.3f %.3f\r\n", m_x, m_y);
    }

    void Pline() {
        const int points = 10 + static_cast<int>(m_random() % 150);
        Write(0, "Pline %d\r\n", points);
        for (int i = 0; i < points; ++i) Pair();
        Write(0, "    Pen (1,2,0)\r\n");
    }

    void Other(long index) {
        const double x = m_x, y = m_y;
        switch (index % 10) {
        case 7:
            Write(1, "Point %.3f %.3f\r\n    Symbol (35,0,12)\r\n", x, y);
            break;
        case 8:
            Write(2, "Line %.3f %.3f %.3f %.3f\r\n    Pen (1,2,0)\r\n", x, y, x + 10, y + 5);
            break;
        default:
            switch ((index / 20) % 8) {
            case 0:
                Write(3, "Text \"%s\"\r\n    %.3f %.3f %.3f %.3f\r\n    Font (\"IPAGothic\",0,12,0)\r\n"
                                    "    Label Line Simple %.3f %.3f\r\n",
                             kNames[index % 3], x, y, x + 20, y + 8, x + 10, y + 4);
                break;
            case 1:
                Write(2, "Arc %.3f %.3f %.3f %.3f 0 90\r\n    Pen (1,2,0)\r\n", x, y, x + 30, y + 30);
                break;
            case 2:
                Write(2, "Rect %.3f %.3f %.3f %.3f\r\n    Brush (1,0,16777215)\r\n", x, y, x + 30, y + 20);
                break;
            case 3:
                Write(2, "RoundRect %.3f %.3f %.3f %.3f 5\r\n", x, y, x + 30, y + 20);
                break;
            case 4:
                Write(2, "Ellipse %.3f %.3f %.3f %.3f\r\n", x, y, x + 30, y + 20);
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
    double m_x = 0, m_y = 0;
    long m_lines = 0;
    long m_pairs = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: generate_map OUTPUT_BASE SIZE_MB\n");
        return 2;
    }
    const std::string base = argv[1];
    const long target = std::atol(argv[2]) * 1000000L;
    FILE* mif = std::fopen((base + ".MIF").c_str(), "wb");
    FILE* mid = std::fopen((base + ".MID").c_str(), "wb");
    if (mif == nullptr || mid == nullptr) {
        std::perror(base.c_str());
        return 1;
    }
    MapWriter writer(mif, mid);
    writer.Header();
    for (long index = 0; writer.Bytes() < target; ++index) writer.Object(index);
    const long bytes = writer.Bytes();
    const bool ok = std::fclose(mif) == 0 && std::fclose(mid) == 0;
    std::printf("%s.MIF: %ld bytes, %ld lines, %ld pairs\n", base.c_str(), bytes, writer.Lines(), writer.Pairs());
    return ok ? 0 : 1;
}
