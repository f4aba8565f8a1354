// A text field that is empty for nearly every node of a large library: one
// pointer wide, the string held apart only while it is not empty.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>
#include <memory>

class TSparseText {
public:
    TSparseText() = default;
    TSparseText(const QString& value) { *this = value; }
    TSparseText(const TSparseText& other) : TSparseText(other.Get()) {}
    TSparseText(TSparseText&&) noexcept = default;
    TSparseText& operator=(TSparseText&&) noexcept = default;
    TSparseText& operator=(const TSparseText& other)
    {
        if (this != &other)
            *this = other.Get();
        return *this;
    }
    TSparseText& operator=(const QString& value)
    {
        if (value.isEmpty())
            fText.reset();
        else if (fText)
            *fText = value;
        else
            fText = std::make_unique<QString>(value);
        return *this;
    }

    // The text; a shared empty one when there is none.
    const QString& Get() const { return fText ? *fText : Empty(); }
    operator const QString&() const { return Get(); }
    bool isEmpty() const { return !fText; }
    void clear() { fText.reset(); }

private:
    static const QString& Empty()
    {
        static const QString empty;
        return empty;
    }
    std::unique_ptr<QString> fText;
};

// A phrase's text, held for the program's whole run by every phrase of the
// library: one byte a character while every character is Latin-1 (most texts),
// else UTF-16 as given, surrogates and all. A first byte tells which, so the
// holder stays as small as a QString. Handed out as a QString.
class TCompactText {
public:
    TCompactText& operator=(const QString& value)
    {
        if (value.isEmpty()) {
            fBytes.clear();
            return *this;
        }
        bool wide = false;
        for (const QChar c : value)
            if (c.unicode() > 0xFF) {
                wide = true;
                break;
            }
        if (wide) {
            fBytes.resize(1 + value.size() * 2);
            fBytes[0] = kWide;
            std::memcpy(fBytes.data() + 1, value.constData(), size_t(value.size()) * 2);
        } else {
            fBytes.resize(1 + value.size());
            fBytes[0] = kLatin1;
            char* out = fBytes.data() + 1;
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
        } else if (utf8.isEmpty()) {
            fBytes.clear();
        } else {
            fBytes.resize(1 + utf8.size());
            fBytes[0] = kLatin1;
            std::memcpy(fBytes.data() + 1, utf8.data(), size_t(utf8.size()));
        }
    }
    QString Get() const
    {
        if (fBytes.isEmpty())
            return QString();
        if (fBytes[0] == kLatin1)
            return QString::fromLatin1(fBytes.constData() + 1, fBytes.size() - 1);
        QString text((fBytes.size() - 1) / 2, Qt::Uninitialized);
        std::memcpy(text.data(), fBytes.constData() + 1, size_t(text.size()) * 2);
        return text;
    }
    qsizetype size() const
    {
        return fBytes.isEmpty() ? 0 : fBytes[0] == kLatin1 ? fBytes.size() - 1 : (fBytes.size() - 1) / 2;
    }
    bool isEmpty() const { return fBytes.isEmpty(); }
    void clear() { fBytes.clear(); }

private:
    static constexpr char kLatin1 = 0;
    static constexpr char kWide = 1;
    QByteArray fBytes;
};
