#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace mirvek {

/**
 * The ticks of the multi-course dialog ("競馬場　複数選択") as data: one box
 * per course in three groups, the area they were last prepared for, and the
 * course list they turn into. The dialog shows them; the editor uses them
 * even when the dialog was never opened.
 */
class CourseSelection
{
public:
    enum Group { JRA = 0, Nankan = 1, NotNankan = 2 };

    struct Box
    {
        const char *code;
        const char *caption;
    };
    /** Boxes of a group in screen order. */
    static std::vector<Box> groupBoxes(int group);
    static QString groupCaption(int group);
    /** Groups an area shows, with their top positions (pixels). */
    static std::vector<std::pair<int, int>> areaGroups(int area);
    /** Codes an area stores, in the order of the area table. */
    static QStringList areaCodes(int area);

    CourseSelection();

    /**
     * Unticks every box and remembers the area; then ticks the codes of the
     * condition's course list (all boxes of the area for "0" or empty), and
     * all boxes of the area when it differs from the condition's area.
     */
    void Prepare(int area, const QString &courseList, int conditionArea);
    /** Ticks every box of one group. */
    void SelectAllOfArea(int group);
    void untickAll();
    /** True when some box of the remembered area is ticked. */
    bool anyTickedInArea() const;
    /** The course list from the ticked boxes of the remembered area, in table order ("0" when none). */
    QString StoreCourses() const;

    int area() const { return m_area; }
    bool ticked(const QString &code) const { return m_ticks.value(code, false); }
    void setTicked(const QString &code, bool on);

private:
    QHash<QString, bool> m_ticks;
    int m_area = 0;
};

} // namespace mirvek
