// mifrotate --preview: the SVG it writes, read back with an XML parser, and
// the positions of known vertices before and after the turn.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// One start element of the SVG: its local name, and each attribute by local name with its value as
// text.
struct Element {
    QString name;
    std::map<QString, QString> attributes;
};

// The elements of the SVG by the id of their enclosing top-level group.
struct Svg {
    // Set to "cannot open" when the file cannot be read, otherwise to the reader's error string
    // after a failed parse.
    QString error;  // the parser's complaint, empty when well-formed
    // The svg element's viewBox as written, four numbers split at spaces by the tests.
    QString viewBox;
    // Keyed by the id of the outermost g; elements before any g, and the svg element itself, are
    // in no group.
    std::map<QString, std::vector<Element>> groups;
};

// Reads the file once with QXmlStreamReader and sorts the start elements that are not g into the
// outermost group that holds them.
Svg ParseSvg(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    Svg svg;
    if (!file.open(QIODevice::ReadOnly)) {
        svg.error = "cannot open";
        return svg;
    }
    QXmlStreamReader reader(&file);
    // A stack with one entry per open g; every entry holds the outermost group's id, so front()
    // names the group and the count tracks nesting.
    QStringList groups;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Element element{reader.name().toString(), {}};
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                element.attributes[attribute.name().toString()] = attribute.value().toString();
            }
            if (element.name == "svg") svg.viewBox = element.attributes["viewBox"];
            if (element.name == "g") {
                // A nested g pushes the outer id again rather than its own, so its children land
                // in the top-level group and the g itself is not recorded.
                groups << (groups.isEmpty() ? element.attributes["id"] : groups.back());
            } else if (!groups.isEmpty()) {
                svg.groups[groups.front()].push_back(element);
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("g")) {
            // Each closing g pops one entry, keeping the stack depth equal to the nesting.
            groups.removeLast();
        }
    }
    // Checked after the loop: atEnd() also turns true when the reader stops on an error, so a
    // truncated file reports here.
    if (reader.hasError()) svg.error = reader.errorString();
    return svg;
}

// The pairs of a points attribute, "x,y x,y".
std::vector<std::pair<double, double>> Points(const QString& text) {
    std::vector<std::pair<double, double>> points;
    // Blanks between pairs may repeat; SkipEmptyParts drops the empty pieces.
    for (const QString& pair : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(',');
        // A pair without exactly one comma is dropped; a number that does not parse reads as 0.
        if (xy.size() == 2) points.push_back({xy[0].toDouble(), xy[1].toDouble()});
    }
    return points;
}

// Runs the built mifrotate through the shell in a per-process folder, keeping stderr for messages
// and removing the captured streams so Files() lists only what the program wrote.
class MifrotatePreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::path(::testing::TempDir()) / ("mifrotate_preview_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // Five objects in file order, POINT, LINE, REGION, PLINE MULTIPLE and MULTIPOINT; the
        // region ring repeats its first vertex, and its Center line is not a vertex.
        WriteFile(m_folder / "in.MIF",
                  "Version 300\r\nColumns 1\r\n  Point Integer\r\nData\r\n"
                  "Point 2100 1000\r\n"
                  "Line 2000 1000 2000 1100\r\n"
                  "Region 1\r\n  4\r\n1900 900\r\n1950 900\r\n1950 950\r\n1900 900\r\n    Center 1930 920\r\n"
                  "Pline Multiple 2\r\n  2\r\n2000 900\r\n2010 910\r\n  2\r\n2020 920\r\n2030 930\r\n"
                  "Multipoint 2\r\n2050 1050\r\n2060 1060\r\n");
        // One MID row per object, five in all.
        WriteFile(m_folder / "in.MID", "1\r\n2\r\n3\r\n4\r\n5\r\n");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    int Run(const std::string& arguments) {
        // DISPLAY is unset so the program runs without a display, and LC_ALL fixes the locale; the
        // streams go to files in the folder.
        const std::string command = "cd '" + m_folder.string() + "' && env -u DISPLAY LC_ALL=C.UTF-8 '" +
                                    MIFROTATE_PATH + "' " + arguments + " >stdout.txt 2>stderr.txt";
        const int raw = std::system(command.c_str());
        m_stderr = ReadFile(m_folder / "stderr.txt");
        fs::remove(m_folder / "stderr.txt");
        fs::remove(m_folder / "stdout.txt");
        // A run ended by a signal gives -1, which matches no expected status.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::set<std::string> Files() const {
        std::set<std::string> names;
        // Only the folder's top level, by file name; a symbolic link is listed as itself, even
        // when it dangles.
        for (const auto& entry : fs::directory_iterator(m_folder)) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path m_folder;
    std::string m_stderr;
};

TEST_F(MifrotatePreviewTest, SvgHoldsEachObjectBeforeAndAfterTheTurn) {
    // --preview-only draws the picture without converting, so no output map may appear.
    ASSERT_EQ(Run("--preview-only --preview turn.svg -x 1000 -y 2000 --degrees 30 in"), 0) << m_stderr;
    // Nothing but the picture is written.
    EXPECT_EQ(Files(), (std::set<std::string>{"in.MIF", "in.MID", "turn.svg"}));
    const Svg svg = ParseSvg(m_folder / "turn.svg");
    ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();

    // One element per object, in file order, in each group.
    for (const char* group : {"before", "after"}) {
        std::vector<QString> names;
        for (const Element& element : svg.groups.at(group)) names.push_back(element.name);
        EXPECT_EQ(names, (std::vector<QString>{"circle", "polyline", "polygon", "path", "path"})) << group;
    }
    const auto& before = svg.groups.at("before");
    const auto& after = svg.groups.at("after");
    // Map coordinates, the second number negated: survey X points up.
    EXPECT_EQ(before[0].attributes.at("cx").toDouble(), 2100);
    EXPECT_EQ(before[0].attributes.at("cy").toDouble(), -1000);
    // Turned 30 degrees counter-clockwise about Y 2000 (first), X 1000 (second).
    EXPECT_NEAR(after[0].attributes.at("cx").toDouble(), 2086.6025403784, 1e-6);
    EXPECT_NEAR(after[0].attributes.at("cy").toDouble(), -1050, 1e-6);
    const auto line = Points(after[1].attributes.at("points"));
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[0].first, 2000, 1e-9);  // the centre stays
    EXPECT_NEAR(line[0].second, -1000, 1e-9);
    // The line's far end is 100 along the second axis from the centre; turned, it moves by -100
    // sin 30° = -50 and +100 cos 30° = 86.6025, giving (1950, 1086.6025) and -1086.6025 once
    // drawn.
    EXPECT_NEAR(line[1].first, 1950, 1e-6);
    EXPECT_NEAR(line[1].second, -1086.6025403784, 1e-6);
    // The closed ring does not repeat its first vertex.
    EXPECT_EQ(Points(before[2].attributes.at("points")).size(), 3u);

    // The view holds both maps.
    const QStringList box = svg.viewBox.split(' ');
    ASSERT_EQ(box.size(), 4);
    // viewBox is left, top, width, height; right and bottom are derived from the widths.
    const double left = box[0].toDouble(), top = box[1].toDouble();
    const double right = left + box[2].toDouble(), bottom = top + box[3].toDouble();
    // Points of the map before and after the turn must lie strictly inside the view.
    for (const auto& [x, y] : {std::pair{1900.0, -950.0}, std::pair{2100.0, -1000.0}, std::pair{1950.0, -1086.6}}) {
        EXPECT_TRUE(x > left && x < right && y > top && y < bottom) << x << ',' << y;
    }
    // The centre, the turn and north are marked.
    for (const char* group : {"centre", "turn", "north"}) EXPECT_TRUE(svg.groups.count(group) && !svg.groups.at(group).empty()) << group;
    bool labelled = false;
    for (const Element& element : svg.groups.at("centre")) labelled |= element.name == "text";
    EXPECT_TRUE(labelled);
}

// A RECT turned by 30 degrees is drawn as the conversion writes it: a turned
// polygon with --exact-shapes, otherwise upright in the group "upright",
// counted in the key.
TEST_F(MifrotatePreviewTest, ShapesAreDrawnAsTheConversionWritesThem) {
    WriteFile(m_folder / "box.MIF", "Version 300\r\nColumns 1\r\n  ID Integer\r\nData\r\nRect 2000 1000 2100 1050\r\n");
    for (const bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "--exact-shapes" : "upright");
        ASSERT_EQ(Run(std::string("--preview-only --preview box.svg -x 1000 -y 2000 --degrees 30 ") +
                      (exact ? "--exact-shapes " : "") + "box"),
                  0)
            << m_stderr;
        const Svg svg = ParseSvg(m_folder / "box.svg");
        ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();
        // With --exact-shapes the turned polygon is in "after"; without it, the rectangle is drawn
        // in "upright" instead.
        const std::vector<Element>& drawn = svg.groups.at(exact ? "after" : "upright");
        ASSERT_EQ(drawn.size(), 1u);
        const auto corners = Points(drawn[0].attributes.at("points"));
        ASSERT_EQ(corners.size(), 4u);
        // The corner (2100, 1000) turned about (2000, 1000): 100 along 30 degrees.
        const double turnedP = 2000 + 100 * std::cos(M_PI / 6), turnedQ = 1000 + 100 * std::sin(M_PI / 6);
        // Only the exact drawing has its second corner at the turned place; the upright one keeps
        // the rectangle unturned.
        EXPECT_EQ(std::abs(corners[1].first - turnedP) < 1e-6 && std::abs(corners[1].second + turnedQ) < 1e-6, exact);
        // The "upright" group exists only without --exact-shapes.
        EXPECT_EQ(svg.groups.count("upright"), exact ? 0u : 1u);
        // The key counts one changed shape only when the shape is drawn upright.
        EXPECT_EQ(ReadFile(m_folder / "box.svg").find(">形が変わる図形 1<") != std::string::npos, !exact);
    }
}

// The angle beside the arc arrow says the sense of the turn, and a picture of
// a sample of a large map says how many of how many objects it shows.
TEST_F(MifrotatePreviewTest, TellsTheSenseOfTheTurnAndASample) {
    const struct {
        const char* options;
        const char* angle;
    } turns[] = {{"--degrees 30", ">+30°00′00″（反時計回り）<"},
                 {"--degrees 30 --clockwise", ">-30°00′00″（時計回り）<"},
                 {"--azimuth -0:30", ">-0°30′00″（時計回り）<"}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.options);
        ASSERT_EQ(Run(std::string("--preview-only --preview turn.svg -x 1000 -y 2000 ") + turn.options + " in"), 0)
            << m_stderr;
        const std::string svg = ReadFile(m_folder / "turn.svg");
        EXPECT_NE(svg.find(turn.angle), std::string::npos);
        // The small map is drawn whole, so the sampling note must be absent.
        EXPECT_EQ(svg.find("を表示（間引き）"), std::string::npos);
    }
    std::string big = "Version 300\r\nColumns 1\r\n  ID Integer\r\nData\r\n";
    // A 300 by 200 grid of points, first number i % 300 from 0 to 299 and second i / 300 from 0 to
    // 199, 60000 in all.
    for (int i = 0; i < 60000; ++i) big += "Point " + std::to_string(i % 300) + " " + std::to_string(i / 300) + "\r\n";
    WriteFile(m_folder / "big.MIF", big);
    ASSERT_EQ(Run("--preview-only --preview big.svg -x 0 -y 0 --degrees 30 big"), 0) << m_stderr;
    const std::string svg = ReadFile(m_folder / "big.svg");
    const size_t note = svg.find(">図形 60000 のうち ");
    ASSERT_NE(note, std::string::npos);
    // The note reads as the total, the prefix, then the number shown; stoul reads that number up
    // to the next blank.
    const size_t shown = std::stoul(svg.substr(note + std::string(">図形 60000 のうち ").size()));
    // A sample shows some of the objects but not all: strictly between 0 and 60000.
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, 60000u);
    EXPECT_NE(svg.find(" を表示（間引き）<", note), std::string::npos);
}

TEST_F(MifrotatePreviewTest, PreviewWithConversionWritesBoth) {
    ASSERT_EQ(Run("-x 1000 -y 2000 --degrees 30 -q in plain"), 0) << m_stderr;
    ASSERT_EQ(Run("--preview turn.svg -x 1000 -y 2000 --degrees 30 -q in out"), 0) << m_stderr;
    // Asking for a picture as well must not change the converted map byte for byte.
    EXPECT_EQ(ReadFile(m_folder / "out.MIF"), ReadFile(m_folder / "plain.MIF"));
    EXPECT_TRUE(ParseSvg(m_folder / "turn.svg").error.isEmpty());
}

TEST_F(MifrotatePreviewTest, FailuresAndMisuse) {
    struct Case {
        const char* arguments;
        int status;
        const char* stderrStart;
    };
    WriteFile(m_folder / "bad.MIF", "Point 1 x\n");
    // Turned 45 degrees, the second number becomes 1.7e308 × (sin 45° + cos 45°) ≈ 2.4e308, beyond
    // the largest double, about 1.8e308.
    WriteFile(m_folder / "huge.MIF", "Point 1.7e308 1.7e308\n");
    const Case cases[] = {
        {"--preview-only in", 2, "mifrotate: --preview-only needs --preview FILE.svg\n"},
        {"-x 0 -y 0 --degrees 1 --preview turn.svg --suffix _r in bad", 2, "mifrotate: --preview draws one map; name a single INPUT\n"},
        // The map read is named, or the folder that is missing.
        {"-x 0 -y 0 --degrees 1 --preview-only --preview turn.svg bad", 1, "mifrotate: bad.MIF: 'X' is not a number\n"},
        {"-x 0 -y 0 --degrees 1 --preview-only --preview turn.svg missing", 1, "mifrotate: missing.MIF: file not found\n"},
        {"-x 0 -y 0 --degrees 1 --preview-only --preview nofolder/turn.svg in", 1,
         "mifrotate: --preview nofolder/turn.svg: the folder 'nofolder' does not exist\n"},
        // A turned map beyond the range of numbers is refused, not drawn as nan and inf.
        {"-x 0 -y 0 --degrees 45 --preview-only --preview turn.svg huge", 1,
         "mifrotate: --preview turn.svg: the number is too large (floating-point overflow)\n"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Run(test.arguments), test.status) << test.arguments;
        // Messages are compared by prefix only; anything after the given start is free.
        EXPECT_EQ(m_stderr.substr(0, std::string(test.stderrStart).size()), test.stderrStart) << test.arguments;
        // After every failure or misuse the folder holds only the four maps and MID written
        // before, so no picture and no output are left.
        EXPECT_EQ(Files(), (std::set<std::string>{"in.MIF", "in.MID", "bad.MIF", "huge.MIF"})) << test.arguments;
    }
}

// The picture can never take the place of a file of the run: not of a map
// read or written (by any link, in any case of the extension), nor of the
// control points or the settings; the log neither. Nothing is written then.
TEST_F(MifrotatePreviewTest, APreviewOrLogOntoAFileOfTheRunIsRefused) {
    // A link to an existing input, and one to an output that does not yet exist; both targets are
    // relative to the folder.
    fs::create_symlink("in.MID", m_folder / "link.svg");
    fs::create_symlink("out.MIF", m_folder / "future.svg");
    WriteFile(m_folder / "cp.csv", "A,0,0,0,0\nB,1,1,1,1\n");
    WriteFile(m_folder / "settings.ini", "");
    const std::string turn = "-x 0 -y 0 --degrees 1 ";
    const struct {
        const char* arguments;
        const char* stderrStart;
    } cases[] = {
        {"--preview in.MIF --preview-only in",
         "mifrotate: --preview 'in.MIF' names a map file; give the picture a name ending in .svg\n"},
        {"--preview in.mid --preview-only in", "mifrotate: --preview 'in.mid' names a map file"},
        {"--preview new.Mif in out", "mifrotate: --preview 'new.Mif' names a map file"},
        {"--preview link.svg --preview-only in", "mifrotate: --preview 'link.svg' is 'in.MID', an input of this run\n"},
        {"--preview future.svg in out", "mifrotate: --preview 'future.svg' is 'out.MIF', an output of this run\n"},
        {"--preview ./cp.csv --control-points cp.csv in out", "mifrotate: --preview './cp.csv' is 'cp.csv', an input"},
        {"--preview settings.ini --settings=settings.ini in out", "mifrotate: --preview 'settings.ini' is 'settings.ini', an input"},
        {"--log link.svg in out", "mifrotate: --log 'link.svg' is 'in.MID', an input of this run\n"},
        {"--log out.mid in out", "mifrotate: --log 'out.mid' is 'out.MID', an output of this run\n"},
        {"--log cp.csv --control-points cp.csv in out", "mifrotate: --log 'cp.csv' is 'cp.csv', an input"},
    };
    const std::set<std::string> before = Files();
    const std::string inBefore = ReadFile(m_folder / "in.MIF");
    for (const auto& c : cases) {
        // Cases that give control points run without the -x, -y and --degrees prefix.
        const std::string arguments = std::string(c.arguments).find("--control-points") != std::string::npos
                                          ? c.arguments
                                          : turn + c.arguments;
        EXPECT_EQ(Run(arguments), 2) << arguments;
        EXPECT_EQ(m_stderr.substr(0, std::string(c.stderrStart).size()), c.stderrStart) << arguments;
        // A refused run must leave the folder listing, links included, and in.MIF exactly as they
        // were.
        EXPECT_EQ(Files(), before) << arguments;
        EXPECT_EQ(ReadFile(m_folder / "in.MIF"), inBefore) << arguments;
    }
}

}  // namespace
