// The program's exception family: one base standing in for the class
// library's root exception, with the message text the user or log sees.
#pragma once

#include <QString>
#include <exception>

class EVdkException : public std::exception {
public:
    explicit EVdkException(QString message) : fMessage(std::move(message)), fUtf8(fMessage.toUtf8()) {}
    const QString& Message() const { return fMessage; }
    const char* what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMessage;
    QByteArray fUtf8;
};

// Declares an exception class that only names a kind of failure.
#define VDK_DECLARE_EXCEPTION(Name, Base)                       \
    class Name : public Base {                                  \
    public:                                                     \
        explicit Name(QString message) : Base(std::move(message)) {} \
    };

VDK_DECLARE_EXCEPTION(EVdkError, EVdkException)      // a plain error raised by a helper
VDK_DECLARE_EXCEPTION(EVdkDataError, EVdkException)
VDK_DECLARE_EXCEPTION(EVdkFileError, EVdkException)
VDK_DECLARE_EXCEPTION(EVdkPassError, EVdkException)
VDK_DECLARE_EXCEPTION(EVdkClbError, EVdkException)

// A malformed phrase XML document; Position is the offset into the text (0-based, UTF-16 units).
class EVdkXMLError : public EVdkException {
public:
    EVdkXMLError(QString message, qint64 position = -1)
        : EVdkException(std::move(message)), fPosition(position) {}
    qint64 Position() const { return fPosition; }

private:
    qint64 fPosition;
};
