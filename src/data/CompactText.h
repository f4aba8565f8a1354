#pragma once

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

// A phrase's text, held for the program's whole run by every phrase of the
// library: one byte a character while every character is Latin-1 (most texts),
// else UTF-16 as given, surrogates and all. The holder is one pointer to a block
// of exactly the text's size, led by its length and form, so that a library of
// many thousands of phrases pays no buffer header or spare capacity per text.
// Handed out as a QString.
class TCompactText {
public:
    TCompactText() = default;
    TCompactText(const TCompactText& other) { CopyFrom(other); }
    TCompactText(TCompactText&& other) noexcept : fBlock(std::exchange(other.fBlock, nullptr)) {}
    TCompactText& operator=(const TCompactText& other)
    {
        if (this != &other) {
            clear();
            CopyFrom(other);
        }
        return *this;
    }
    TCompactText& operator=(TCompactText&& other) noexcept
    {
        if (this != &other) {
            clear();
            fBlock = std::exchange(other.fBlock, nullptr);
        }
        return *this;
    }
    ~TCompactText() { clear(); }

    TCompactText& operator=(const QString& value)
    {
        clear();
        if (value.isEmpty())
            return *this;
        bool wide = false;
        for (const QChar c : value)
            if (c.unicode() > 0xFF) {
                wide = true;
                break;
            }
        if (wide) {
            char* bytes = Allocate(value.size(), true);
            std::memcpy(bytes, value.constData(), size_t(value.size()) * 2);
        } else {
            char* out = Allocate(value.size(), false);
            for (const QChar c : value)
                *out++ = char(c.unicode());
        }
        return *this;
    }
    // The text from its UTF-8 bytes, as a phrase file stores it: ASCII bytes
    // are kept as they come, without a round trip through UTF-16.
    void SetUtf8(QByteArrayView utf8)
    {
        quint64 any = 0;
        qsizetype i = 0;
        for (; i + 8 <= utf8.size(); i += 8) {
            quint64 word;
            std::memcpy(&word, utf8.data() + i, sizeof word);
            any |= word;
        }
        for (; i < utf8.size(); ++i)
            any |= uchar(utf8[i]);
        if ((any & 0x8080808080808080ULL) != 0) {
            *this = QString::fromUtf8(utf8);
            return;
        }
        clear();
        if (!utf8.isEmpty())
            std::memcpy(Allocate(utf8.size(), false), utf8.data(), size_t(utf8.size()));
    }
    QString Get() const
    {
        if (!fBlock)
            return QString();
        const Header h = Head();
        if (!h.wide)
            return QString::fromLatin1(Bytes(), qsizetype(h.length));
        QString text(qsizetype(h.length), Qt::Uninitialized);
        std::memcpy(text.data(), Bytes(), size_t(h.length) * 2);
        return text;
    }
    qsizetype size() const { return fBlock ? qsizetype(Head().length) : 0; }
    bool isEmpty() const { return !fBlock; }
    void clear()
    {
        std::free(fBlock);
        fBlock = nullptr;
    }

private:
    struct Header {
        quint32 length : 31;  // in characters (UTF-16 units when wide)
        quint32 wide : 1;
    };
    static_assert(sizeof(Header) == 4);

    Header Head() const
    {
        Header h;
        std::memcpy(&h, fBlock, sizeof h);
        return h;
    }
    const char* Bytes() const { return fBlock + sizeof(Header); }
    // Room for the characters behind a new header.
    char* Allocate(qsizetype length, bool wide)
    {
        if (length > 0x7FFFFFFF)
            throw std::length_error("phrase text too long");
        const size_t bytes = size_t(length) * (wide ? 2 : 1);
        fBlock = static_cast<char*>(std::malloc(sizeof(Header) + bytes));
        if (!fBlock)
            throw std::bad_alloc();
        const Header h{quint32(length), wide ? 1u : 0u};
        std::memcpy(fBlock, &h, sizeof h);
        return fBlock + sizeof(Header);
    }
    void CopyFrom(const TCompactText& other)
    {
        if (!other.fBlock)
            return;
        const Header h = other.Head();
        std::memcpy(Allocate(qsizetype(h.length), h.wide), other.Bytes(), size_t(h.length) * (h.wide ? 2 : 1));
    }

    char* fBlock = nullptr;
};
