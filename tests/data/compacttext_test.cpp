// A phrase's kept text: given as UTF-16 or as the UTF-8 a phrase file stores,
// it comes back exactly as given, whatever characters it holds.
#include "data/CompactText.h"

#include <gtest/gtest.h>

TEST(CompactText, GivesBackWhatItWasGiven)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("ab"),
        QStringLiteral("Dear customer, thank you"),
        QStringLiteral("caf\u00e9 \u00fcber \u00ff"),
        QStringLiteral("\u20ac 5 \u2014 \u65e5\u672c"),
        QString::fromUtf16(u"smile \U0001F600 end"),
        QString(100000, u'x') + QStringLiteral("\u00e9"),
        QString(70000, u'\u4e2d'),
    };
    for (const QString& text : cases) {
        TCompactText fromUtf16;
        fromUtf16 = text;
        TCompactText fromUtf8;
        fromUtf8.SetUtf8(text.toUtf8());
        TCompactText copied(fromUtf8);
        TCompactText assigned;
        assigned = QStringLiteral("replaced");
        assigned = fromUtf16;
        TCompactText source(copied);
        TCompactText moved(std::move(source));
        for (const TCompactText* kept : {&fromUtf16, &fromUtf8, &copied, &assigned, &moved}) {
            EXPECT_EQ(kept->Get(), text) << text.left(20).toStdString();
            EXPECT_EQ(kept->size(), text.size()) << text.left(20).toStdString();
            EXPECT_EQ(kept->isEmpty(), text.isEmpty());
        }
    }
}

// Bytes that are not UTF-8 read as the library reads them, never as Latin-1.
TEST(CompactText, ReadsDamagedUtf8AsTheLibraryDoes)
{
    const QByteArray cases[] = {QByteArray("abc\xff"), QByteArray("\xc3"), QByteArray("ab\xed\xa0\x80z", 6),
                                QByteArray(40, 'a') + QByteArray("\x80")};
    for (const QByteArray& bytes : cases) {
        TCompactText kept;
        kept.SetUtf8(bytes);
        EXPECT_EQ(kept.Get(), QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
    }
}
