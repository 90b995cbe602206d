#pragma once

#include <QString>

#include <exception>

namespace vorta {

// The library's general exception: a message meant for the user or the error dialog.
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : message_(std::move(message))
        , utf8_(message_.toUtf8())
    {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// An error reported by the database engine; the message is the engine's own text.
class DatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// The connection to the database is gone (closed, or lost to the server): nothing more runs on it until
// it connects again.
class ConnectionLostError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

} // namespace vorta

namespace vorta {

// The silent abort: ends the current command quietly; the exception handler never shows it.
class SilentAbort : public std::exception
{
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace vorta
