/*
 * Feeds small pages and addresses to the HTML helpers and to the browser's address check. The
 * helpers are plain functions on text, so no site or fixture is needed, and the pages mix letter
 * case, quoting and attribute order on purpose.
 */
#include <gtest/gtest.h>

#include "cardvote/htmlreader.h"
#include "cardvote/webbrowser.h"

using namespace mirvek::cardvote;

TEST(CardvoteHtml, ReadsTheNamedFormOnly)
{
    // The field uh occurs in three forms with different values, so reading the wrong form shows at
    // once. FORM0 and FORM9 are found by name, FORM1 by its id.
    const QString doc
        = QStringLiteral("<html><head><title> 投票 &amp; 照会 </title></head><BODY class=x>\n"
                         "<form name=\"FORM9\"><input name=\"uh\" value=\"wrong\"></form>\n"
                         "<FORM NAME='FORM0' method=post><INPUT TYPE=hidden NAME=uh VALUE=abc>"
                         "<input value=\"a&amp;b&#x3D;\" type=\"hidden\" name=\"uu\"><input name=\"g\"></form>\n"
                         "<form id=\"FORM1\"><input name=\"uh\" value=\"one\"></form></body></html>");
    const auto form0 = html::formFields(doc, QStringLiteral("FORM0"));
    EXPECT_EQ(form0.value(QStringLiteral("uh")), QStringLiteral("abc"));
    EXPECT_EQ(form0.value(QStringLiteral("uu")), QStringLiteral("a&b="));
    EXPECT_TRUE(form0.contains(QStringLiteral("g")));
    // The input without a value attribute counts too: uh, uu and g.
    EXPECT_EQ(form0.size(), 3);
    EXPECT_EQ(html::formFields(doc, QStringLiteral("FORM1")).value(QStringLiteral("uh")), QStringLiteral("one"));
    EXPECT_TRUE(html::formFields(doc, QStringLiteral("FORM5")).isEmpty());
    EXPECT_EQ(html::title(doc), QStringLiteral("投票 & 照会"));
    EXPECT_TRUE(html::bodyInner(doc).startsWith(QStringLiteral("\n<form name=\"FORM9\">")));
    EXPECT_FALSE(html::bodyInner(doc).contains(QStringLiteral("</body>")));
}

TEST(CardvoteHtml, AmountsAndMarkers)
{
    EXPECT_EQ(html::amountValue(QStringLiteral("1,200")), 1200);
    EXPECT_EQ(html::amountValue(QStringLiteral(" 50,000 ")), 50000);
    // One foreign character spoils the whole amount; -1 can't be mistaken for a real one.
    EXPECT_EQ(html::amountValue(QStringLiteral("12a")), -1);
    // Only a to z change. Full Unicode upper-casing would turn ß into SS and so alter the length
    // of the text.
    EXPECT_EQ(html::asciiUpper(QStringLiteral("<li class=\"gray\">合計金額ß")),
        QStringLiteral("<LI CLASS=\"GRAY\">合計金額ß"));
    EXPECT_EQ(html::between(QStringLiteral("<LI>1,200円</LI>"), QStringLiteral("<LI>"), QStringLiteral("円</LI>")),
        QStringLiteral("1,200"));
    // Without the opening marker the result is empty.
    EXPECT_EQ(html::between(QStringLiteral("abc"), QStringLiteral("<LI>"), QStringLiteral("円")), QString());
}

TEST(CardvoteBrowser, CredentialsTravelOnlyEncryptedOrToThisMachine)
{
    const struct
    {
        const char *url;
        bool allowed;
    } cases[] = {
        { "https://umaca.example.jp/sp/umaca/", true },
        { "http://127.0.0.1:8377/sp/", true },
        { "http://localhost/sp/", true },
        { "http://[::1]:80/sp/", true },
        { "http://umaca.example.jp/sp/umaca/", false },
        { "http://10.0.0.5/sp/", false },
        { "ftp://127.0.0.1/sp/", false },
        { "", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebBrowser::isAllowedUrl(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}
