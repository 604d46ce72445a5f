#include "app/common/DocumentPaths.h"

#include <gtest/gtest.h>

namespace corvelian {
namespace {

// What a save panel proposes for names the user typed: one file, never a
// path, and never longer than a file system takes.
TEST(ProposedFileName, IsOneFileNameAFileSystemTakes) {
    const QString e = QStringLiteral("\u00E9");         // two bytes in UTF-8
    const QString face = QStringLiteral("\U0001F600");  // four bytes, two UTF-16 units
    struct Case {
        const char* name;
        QString base;
        QString expected;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("Run7_A_line"), QStringLiteral("Run7_A_line.pdf")},
        {"separators become dashes", QStringLiteral("../up/A_line"), QStringLiteral("..-up-A_line.pdf")},
        {"control characters dropped", QStringLiteral("a\nb") + QChar(0) + QStringLiteral("c\td"),
         QStringLiteral("abcd.pdf")},
        {"empty", QString(), QStringLiteral(".pdf")},
        {"at the limit", QString(251, QLatin1Char('x')), QString(251, QLatin1Char('x')) + QStringLiteral(".pdf")},
        {"one beyond", QString(252, QLatin1Char('x')), QString(251, QLatin1Char('x')) + QStringLiteral(".pdf")},
        {"10,000 characters", QString(10000, QLatin1Char('x')),
         QString(251, QLatin1Char('x')) + QStringLiteral(".pdf")},
        {"two-byte characters cut whole", e.repeated(200), e.repeated(125) + QStringLiteral(".pdf")},
        {"surrogate pairs cut whole", QStringLiteral("ab") + face.repeated(100),
         QStringLiteral("ab") + face.repeated(62) + QStringLiteral(".pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = proposedFileName(c.base, QStringLiteral("pdf"));
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
    }
}

}  // namespace
}  // namespace corvelian
