/*
 * Generates a deterministic demo archive of fiducial points. For each comune a ComuneWriter,
 * seeded by the comune's code, draws a profile, a centre near its province and a local origin. It
 * then writes each sheet's points as CRLF-ended TAF lines into the file of the comune's province.
 * Most points get two lines: one in Gauss-Boaga and one measured from the local origin, rotated
 * and slightly scaled. writeDemoArchive opens one file per province on first need, appends the
 * showcase points to ROMA's file and checks every file when closing it.
 */
#include "demo/DemoArchive.h"

#include "demo/DemoRandom.h"
#include "storage/Regions.h"
#include "storage/TafRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

namespace tafserver {
namespace {

struct Place
{
    double east;
    double north;
};

// Gauss-Boaga of the demo provinces' chief towns; other provinces scatter around their region.
const std::map<std::string, Place> &provinceCentres()
{
    static const std::map<std::string, Place> centres = {
        {"ROMA", {2311196, 4640970}},     {"AOSTA", {1369500, 5065600}},
        {"L'AQUILA", {2388400, 4691000}}, {"BOLOGNA", {1685700, 4928800}},
        {"FIRENZE", {1681522, 4848815}},  {"NAPOLI", {2458306, 4522593}},
    };
    return centres;
}

// Chief towns in the table are used as given. Any other province sits at its region's centre, or
// at a fixed fallback when the region is unknown, moved by up to 45 km each way. The generator is
// seeded by the province name, so every comune of that province gets the same centre.
Place provinceCentre(const ComuneRow &c)
{
    const auto known = provinceCentres().find(c.provincia);
    if (known != provinceCentres().end())
        return known->second;
    const RegionInfo *region = findRegion(c.regione);
    DemoRandom rng("provincia:" + c.provincia);
    const Place base =
        region ? Place{region->centreEast, region->centreNorth} : Place{2320000, 4640000};
    return {base.east + rng.between(-45000, 45000), base.north + rng.between(-45000, 45000)};
}

constexpr const char *kPlanim[] = {
    "SPIGOLO NE FABBRICATO",
    "SPIGOLO SO DI FABBRICATO RURALE",
    "PALO ENEL IN CLS",
    "CHIODO SU MURO DI CINTA",
    "CENTRO TOMBINO IN GHISA",
    "PILASTRO CANCELLO LATO STRADA",
    "CIPPO IN CLS CON CROCE",
    "SPIGOLO MURO DI SOSTEGNO",
    "CENTRO CHIUSINO SIP",
    "SPIGOLO NO CAPPELLA CIMITERO",
    "PALO TELEFONICO IN LEGNO",
    "CAMPANILE CHIESA PARROCCHIALE",
    "SPIGOLO SE CABINA ELETTRICA",
    "CHIODO SU MARCIAPIEDE",
    "CENTRO FONTANA PIAZZA",
    "SPIGOLO PONTE SU FOSSO",
    "PICCHETTO IN FERRO",
    "SPIGOLO NE SERBATOIO ACQUEDOTTO",
};
constexpr const char *kAltim[] = {
    "PIANO STRADALE ALLA BASE", "SOGLIA INGRESSO PRINCIPALE",
    "SOMMITA' DEL CIPPO",       "TESTA DEL CHIODO",
    "PIANO MARCIAPIEDE",        "CORONAMENTO MURO",
    "PIANO DI CAMPAGNA",        "BORDO CHIUSINO",
};

// Weighted draw of a reliability from 1 to 12; the weights add up to 100. A draw of 7 leaves 5
// after weight 2, then 1 after weight 4, then -9 after weight 10, so the result is 3. The final
// return is reached only by a draw above 100.
int reliability(DemoRandom &rng)
{
    static constexpr int weights[] = {2, 4, 10, 14, 16, 14, 10, 8, 8, 6, 4, 4};
    int draw = rng.range(1, 100);
    for (int i = 0; i < 12; ++i) {
        draw -= weights[i];
        if (draw <= 0)
            return i + 1;
    }
    return 12;
}

struct Profile
{
    int sheets;
    int maxSheet;
    double fullShare;
    double heightBase;
};

// The height is drawn before any case is chosen, so every comune uses its generator the same way
// up to here. H501 gets a fixed large profile. A comune named like its province gets many sheets.
// A five-character code (a section) and every other comune get a few sheets each.
Profile profileOf(const ComuneRow &c, DemoRandom &rng)
{
    const bool capoluogo = c.nome == c.provincia;
    const double height = c.regione == "VALLE D'AOSTA" ? rng.between(500, 1800)
                          : c.regione == "ABRUZZO"     ? rng.between(250, 1100)
                                                       : rng.between(5, 450);
    if (c.codice == "H501")
        return {56, 1250, 0.95, 25};
    if (capoluogo)
        return {rng.range(18, 26), rng.range(250, 600), 0.85, height};
    if (c.codice.size() == 5)
        return {rng.range(3, 6), rng.range(20, 45), 0.5, height};
    return {rng.range(2, 6), rng.range(12, 80), 0.4, height};
}

// Keeps drawing until the set holds min(sheets, maxSheet) distinct numbers, so the loop can
// finish. The set returns them in ascending order.
std::vector<int> sheetNumbers(DemoRandom &rng, const Profile &p)
{
    std::set<int> numbers;
    while (static_cast<int>(numbers.size()) < std::min(p.sheets, p.maxSheet))
        numbers.insert(rng.range(1, p.maxSheet));
    return {numbers.begin(), numbers.end()};
}

// The date of the last change and the approval protocol of that year.
void lastChange(DemoRandom &rng, TafRecord &r)
{
    // The day stops at 28, so the date is valid in every month. It is written DDMMYY: day 5, month
    // 3 of 1998 gives "050398". The protocol shares the same year, e.g. "1998/0012345".
    const int year = rng.range(1991, 2023);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d", rng.range(1, 28), rng.range(1, 12),
                  year % 100);
    r.data = text;
    std::snprintf(text, sizeof text, "%04d/%07d", year, rng.range(1, 999999));
    r.causale = text;
}

// m_rng must stay declared before m_profile, since the profile is drawn from it during
// construction. Every later draw follows in a fixed order, so inserting or removing a step changes
// every value after it.
class ComuneWriter
{
public:
    // A chief town sits on its province centre; any other comune sits within 30 km of it. Chief
    // towns and 30% of the others get a large origin, within 20 km of the province centre. The
    // rest get a small one within 3 km of the comune. One comune in five writes PF numbers under
    // 10 with a single digit.
    ComuneWriter(const ComuneRow &c, std::ofstream &out)
        : m_c(c), m_out(out), m_rng(c.codice), m_profile(profileOf(c, m_rng))
    {
        const Place province = provinceCentre(c);
        const bool capoluogo = c.nome == c.provincia;
        m_centre = capoluogo ? province
                             : Place{province.east + m_rng.between(-30000, 30000),
                                     province.north + m_rng.between(-30000, 30000)};
        m_largeOrigin = capoluogo || m_rng.chance(0.3);
        const double reach = m_largeOrigin ? 20000 : 3000;
        const Place around = m_largeOrigin ? province : m_centre;
        m_origin = {around.east + m_rng.between(-reach, reach),
                    around.north + m_rng.between(-reach, reach)};
        m_rotation = m_rng.between(-0.004, 0.004);
        m_shortPf = m_rng.chance(0.2);
    }

    // Large origins are named after the province, cut to 25 bytes. Small ones are named after the
    // comune, cut to 30 bytes, followed by its code.
    std::string originName() const
    {
        if (m_largeOrigin)
            return "GRANDE ORIGINE " + m_c.provincia.substr(0, 25);
        return m_c.nome.substr(0, 30) + " (" + m_c.codice + ")";
    }

    // Sheets sit on a near-square grid of 2000 by 1400 m cells centred on the comune. With 5
    // sheets there are 3 columns, and sheet k=4 falls in column 1, row 1: offset zero, the centre
    // cell. Only sheets without an allegato can be full, with 36 to 46 points instead of 6 to 24.
    void write()
    {
        const std::vector<int> numbers = sheetNumbers(m_rng, m_profile);
        const int columns = static_cast<int>(std::ceil(std::sqrt(numbers.size())));
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const char allegato = m_rng.chance(0.08) ? (m_rng.chance(0.8) ? 'A' : 'B') : ' ';
            const bool full = allegato == ' ' && m_rng.chance(m_profile.fullShare);
            const int count = full ? m_rng.range(36, 46) : m_rng.range(6, 24);
            const Place corner{
                m_centre.east + (static_cast<int>(k) % columns - columns / 2) * 2000.0,
                m_centre.north + (static_cast<int>(k) / columns - columns / 2) * 1400.0};
            writeSheet(numbers[k], allegato, count, corner, m_rng.chance(0.1));
        }
    }

private:
    // The points' grid follows the cell's 2000:1400 shape. For 40 points, round(sqrt(40 × 1.43))
    // gives 8 per row and 5 rows, and each point is jittered inside its own slot.
    void writeSheet(int foglio, char allegato, int count, Place corner, bool oldSheet)
    {
        const int perRow =
            std::max(1, static_cast<int>(std::round(std::sqrt(count * 2000.0 / 1400.0))));
        const int rows = (count + perRow - 1) / perRow;
        int pf = 0;
        for (int i = 0; i < count; ++i) {
            // PF numbers mostly rise by one and sometimes by two. They stop at 99, so they never
            // need a third digit.
            pf += m_rng.chance(0.05) ? 2 : 1;
            if (pf > 99)
                break;
            const Place at{corner.east + (i % perRow + m_rng.between(0.2, 0.8)) * 2000.0 / perRow,
                           corner.north + (i / perRow + m_rng.between(0.2, 0.8)) * 1400.0 / rows};
            TafRecord r = pointRecord(foglio, allegato, pf);
            // Old sheets, and 3% of the other points, get only the line measured from the origin.
            if (!oldSheet && !m_rng.chance(0.03)) {
                r.nord = at.north;
                r.est = at.east;
                emit(r);
            }
            // The same record is reused with the local coordinates, so every other field matches
            // the first line. The point is taken from the origin, rotated by m_rotation radians
            // and shrunk by 350 parts per million.
            const double dx = at.east - m_origin.east;
            const double dy = at.north - m_origin.north;
            const double scale = 1.0 - 0.00035;
            r.nord = scale * (dy * std::cos(m_rotation) - dx * std::sin(m_rotation));
            r.est = scale * (dx * std::cos(m_rotation) + dy * std::sin(m_rotation));
            emit(r);
        }
    }

    // A five-character code splits into four characters of code and one of section. PF 7 is
    // written "7" with m_shortPf, "07" otherwise. Of the 20 kinds, two give a road parcel, one a
    // water parcel and the rest a numbered one.
    TafRecord pointRecord(int foglio, char allegato, int pf)
    {
        TafRecord r;
        r.codice = m_c.codice.substr(0, 4);
        r.sezione = m_c.codice.size() == 5 ? m_c.codice.substr(4, 1) : std::string();
        r.foglio = foglio;
        r.allegato = allegato;
        char text[32];
        std::snprintf(text, sizeof text, (m_shortPf && pf < 10) ? "%d" : "%02d", pf);
        r.pf = text;
        const int kind = m_rng.range(1, 20);
        r.particella = kind <= 2   ? "STRADA"
                       : kind == 3 ? "ACQUE"
                                   : std::to_string(m_rng.range(1, 1800));
        r.descPlanim = m_rng.pick(kPlanim);
        r.attP = reliability(m_rng);
        if (m_rng.chance(0.25)) {
            r.fgOrig = foglio;
            r.pfOrig = std::to_string(m_rng.range(1, 40));
        }
        lastChange(m_rng, r);
        // 85% of points get a height, rounded to the millimetre, between 30 m below and 80 m above
        // the comune's base.
        if (m_rng.chance(0.85)) {
            r.quota = std::round((m_profile.heightBase + m_rng.between(-30, 80)) * 1000) / 1000;
            r.descAltim = m_rng.pick(kAltim);
            std::snprintf(text, sizeof text, "%02d", reliability(m_rng));
            r.attA = text;
        }
        return r;
    }

    void emit(const TafRecord &r) { m_out << formatTafLine(r) << "\r\n"; }

    const ComuneRow &m_c;
    std::ofstream &m_out;
    DemoRandom m_rng;
    Profile m_profile;
    Place m_centre{};
    Place m_origin{};
    double m_rotation = 0;
    bool m_largeOrigin = false;
    bool m_shortPf = false;
};

// A few hand-made sheets of FRASCATI, after its generated ones (which stop well before sheet 100),
// so that the selection dialogs have every case to show in one comune near ROMA: sheets with and
// without allegato and a four-digit sheet, PF of one and of two digits, and reliability values
// that are whole numbers with gaps beyond the usual range.
constexpr const char *kShowcaseCode = "D773";
constexpr const char *kShowcaseProvince = "ROMA";

// Places the fixed points three per row, 450 m apart eastward and 380 m northward, each moved by
// up to 200 m. Each point gets a Gauss-Boaga line and a line measured from ROMA's centre, with no
// rotation or scale. Its own seed keeps the drawn fields the same on every run.
void writeShowcase(std::ofstream &out)
{
    struct Point
    {
        int foglio;
        char allegato;
        const char *pf;
        int attP;
    };
    static constexpr Point points[] = {
        {101, ' ', "1", 15},  {101, ' ', "7", 25},  {101, ' ', "12", 40},
        {101, 'A', "3", 15},  {101, 'A', "14", 25}, {102, ' ', "05", 40},
        {102, ' ', "21", 15}, {1234, ' ', "2", 60}, {1234, ' ', "33", 25},
    };
    const Place centre{2329400, 4628600}; // FRASCATI
    const Place origin = provinceCentres().at(kShowcaseProvince);
    DemoRandom rng("vetrina");
    for (std::size_t i = 0; i < std::size(points); ++i) {
        const Point &p = points[i];
        TafRecord r;
        r.codice = kShowcaseCode;
        r.foglio = p.foglio;
        r.allegato = p.allegato;
        r.pf = p.pf;
        r.particella = std::to_string(rng.range(1, 900));
        r.descPlanim = rng.pick(kPlanim);
        r.attP = p.attP;
        lastChange(rng, r);
        r.quota = std::round(rng.between(300, 420) * 1000) / 1000;
        r.descAltim = rng.pick(kAltim);
        r.attA = "05";
        const Place at{centre.east + static_cast<double>(i % 3) * 450 + rng.between(0, 200),
                       centre.north + static_cast<double>(i / 3) * 380 + rng.between(0, 200)};
        r.nord = at.north;
        r.est = at.east;
        out << formatTafLine(r) << "\r\n";
        r.nord = at.north - origin.north;
        r.est = at.east - origin.east;
        out << formatTafLine(r) << "\r\n";
    }
}

// Every character outside A to Z becomes '_': "L'AQUILA" gives "TAF_L_AQUILA.TXT".
std::string fileNameOf(const std::string &provincia)
{
    std::string name = "TAF_";
    for (const char c : provincia)
        name += (c >= 'A' && c <= 'Z') ? c : '_';
    return name + ".TXT";
}

} // namespace

const std::vector<std::string> &demoProvinces()
{
    static const std::vector<std::string> provinces = {"ROMA",    "AOSTA",   "L'AQUILA",
                                                       "BOLOGNA", "FIRENZE", "NAPOLI"};
    return provinces;
}

// A four-character code is skipped when a section of it is also listed. Each province's stream is
// kept in a std::map, whose entries never move, so the writer's reference stays valid while
// further files are added.
DemoArchive writeDemoArchive(const std::vector<ComuneRow> &comuni,
                             const std::filesystem::path &folder)
{
    std::set<std::string> sectioned;
    for (const ComuneRow &c : comuni)
        if (c.codice.size() == 5)
            sectioned.insert(c.codice.substr(0, 4));

    DemoArchive archive;
    std::map<std::string, std::ofstream> files;
    for (const ComuneRow &c : comuni) {
        if (c.codice.size() == 4 && sectioned.count(c.codice))
            continue;
        auto it = files.find(c.provincia);
        if (it == files.end()) {
            const auto path = folder / fileNameOf(c.provincia);
            it = files.emplace(c.provincia, std::ofstream(path, std::ios::binary)).first;
            if (!it->second)
                throw std::runtime_error("impossibile scrivere " + path.string());
            archive.files.push_back(path);
        }
        ComuneWriter writer(c, it->second);
        writer.write();
        archive.origini.emplace_back(c.codice, writer.originName());
        archive.codes.push_back(c.codice);
    }
    const bool showcase =
        std::find(archive.codes.begin(), archive.codes.end(), kShowcaseCode) != archive.codes.end();
    // Written only when the showcase code was generated and ROMA's file is open, after every
    // generated comune.
    if (showcase && files.count(kShowcaseProvince))
        writeShowcase(files.at(kShowcaseProvince));
    for (auto &[province, out] : files) {
        out.close();
        // A failed write found at close makes the whole archive fail, with the province named.
        if (!out)
            throw std::runtime_error("errore di scrittura dei file TAF di " + province);
    }
    return archive;
}

} // namespace tafserver
