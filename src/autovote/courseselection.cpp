/*
 * Keeps which racecourses are ticked and converts between ticks and a string of two-character
 * course codes. The constructor fills the tick table from the three groups; Prepare then sets it
 * for an area and a stored list, and StoreCourses reads it back for that same area. Ticks outside
 * the remembered area may exist but do not count, because reading goes through areaCodes.
 */
#include "autovote/courseselection.h"

#include "autovote/autohandlejoken.h"

namespace mirvek {

std::vector<CourseSelection::Box> CourseSelection::groupBoxes(int group)
{
    switch (group) {
    case JRA:
        return { { "01", "札幌" }, { "02", "函館" }, { "03", "福島" }, { "04", "新潟" }, { "05", "東京" },
            { "06", "中山" }, { "07", "中京" }, { "08", "京都" }, { "09", "阪神" }, { "10", "小倉" } };
    case Nankan:
        return { { "42", "浦和" }, { "43", "船橋" }, { "44", "大井" }, { "45", "川崎" } };
    case NotNankan:
        return { { "30", "門別" }, { "35", "盛岡" }, { "36", "水沢" }, { "46", "金沢" }, { "47", "笠松" },
            { "48", "名古屋" }, { "50", "園田" }, { "51", "姫路" }, { "54", "高知" }, { "55", "佐賀" },
            { "83", "帯広ば" } };
    default:
        return {};
    }
}

QString CourseSelection::groupCaption(int group)
{
    switch (group) {
    case JRA:
        return QStringLiteral("中央");
    case Nankan:
        return QStringLiteral("南関東");
    case NotNankan:
        return QStringLiteral("南関東以外の地方");
    default:
        return {};
    }
}

// Area 1 stacks both local groups, so its second group starts lower, at 54; areas 2 and 3 show one
// of these groups alone at 6.
std::vector<std::pair<int, int>> CourseSelection::areaGroups(int area)
{
    switch (area) {
    case 0:
        return { { JRA, 6 } };
    case 1:
        return { { Nankan, 6 }, { NotNankan, 54 } };
    case 2:
        return { { Nankan, 6 } };
    case 3:
        return { { NotNankan, 6 } };
    default:
        return {};
    }
}

QStringList CourseSelection::areaCodes(int area)
{
    return TAutoHandleJoken::courseCodes(TAutoHandleJoken::allCourses(area));
}

CourseSelection::CourseSelection()
{
    // The form starts with every box ticked.
    for (int g = JRA; g <= NotNankan; ++g)
        SelectAllOfArea(g);
}

void CourseSelection::untickAll()
{
    for (auto it = m_ticks.begin(); it != m_ticks.end(); ++it)
        it.value() = false;
}

void CourseSelection::setTicked(const QString &code, bool on)
{
    // Unknown codes are dropped, so the table keeps exactly the keys that the constructor put in
    // through SelectAllOfArea.
    if (m_ticks.contains(code))
        m_ticks[code] = on;
}

void CourseSelection::SelectAllOfArea(int group)
{
    for (const Box &b : groupBoxes(group))
        m_ticks[QString::fromLatin1(b.code)] = true;
}

void CourseSelection::Prepare(int area, const QString &courseList, int conditionArea)
{
    untickAll();
    m_area = area;
    const QStringList codes = areaCodes(area);
    if (courseList.size() < 2) {
        for (const QString &c : codes)
            setTicked(c, true);
    } else {
        // Takes two characters at a time: "0506" ticks "05" and "06". A single character left at
        // the end is ignored.
        for (qsizetype i = 0; i + 2 <= courseList.size(); i += 2)
            setTicked(courseList.mid(i, 2), true); // codes of other areas tick hidden boxes
    }
    // The stored list belongs to another area here, so its ticks give way to a full set for the
    // new one.
    if (area != conditionArea)
        for (const QString &c : codes)
            setTicked(c, true);
}

bool CourseSelection::anyTickedInArea() const
{
    for (const QString &c : areaCodes(m_area))
        if (ticked(c))
            return true;
    return false;
}

// The codes follow the area table, whatever order the boxes were ticked in. Prepare reads "0" back
// as all boxes of the area, so anyTickedInArea is the way to tell an empty choice apart.
QString CourseSelection::StoreCourses() const
{
    QString list;
    for (const QString &c : areaCodes(m_area))
        if (ticked(c))
            list += c;
    return list.isEmpty() ? QStringLiteral("0") : list;
}

} // namespace mirvek
