// Error records and exception types of the query client.
//
// Every error the library raises derives from TKorvaneError, whose what() is
// the message and whose TypeName() is a readable class name, so that a program
// can report "TypeName: message" without demangling anything.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace korvane {

// What CheckError reads from an error line.
struct TError {
  int64_t id = 0;                // "id" of the error line
  std::string message;           // "msg" of the error line, unescaped
  std::string commandName;       // first word of the command that failed
  int64_t failedPermID = -1;     // "failed_permid"; -1 when absent
  std::string failedPermText;    // "#", id and name of the missing permission
};

// What CheckFtError reads from a file-transfer initialisation answer.
struct TFtInitError {
  int64_t status = 0;
  std::string message;
  int64_t size = 0;
};

// Common base of every error of the library.
class TKorvaneError : public std::exception {
 public:
  explicit TKorvaneError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  // The class name, for reports such as "TTS3Error: ...".
  virtual const char* TypeName() const noexcept = 0;

 private:
  std::string message_;
};

// The server answered a command with a non-zero error id.
class TTS3Error : public TKorvaneError {
 public:
  explicit TTS3Error(const TError& error);
  const char* TypeName() const noexcept override { return "TTS3Error"; }
  const TError& Error() const noexcept { return error_; }

 private:
  TError error_;
};

// No complete answer arrived (silence, closed connection or socket failure
// while waiting).
class TTimeoutError : public TKorvaneError {
 public:
  TTimeoutError();
  const char* TypeName() const noexcept override { return "TTimeoutError"; }
};

// A file-transfer initialisation was refused with a status.
class TTS3FtInitError : public TKorvaneError {
 public:
  explicit TTS3FtInitError(const TFtInitError& error);
  const char* TypeName() const noexcept override { return "TTS3FtInitError"; }
  const TFtInitError& Error() const noexcept { return error_; }

 private:
  TFtInitError error_;
};

// The connection failed: name resolution, connect, the SSH handshake, write,
// a reset, or a command on a connection that is not open.
class TSocketError : public TKorvaneError {
 public:
  using TKorvaneError::TKorvaneError;
  const char* TypeName() const noexcept override { return "TSocketError"; }
};

// A single read waited longer than its read timeout.
class TReadTimeoutError : public TSocketError {
 public:
  using TSocketError::TSocketError;
  const char* TypeName() const noexcept override { return "TReadTimeoutError"; }
};

// The SSH server's host key is not the one the known-hosts file lists for
// the host, or the file lists none: the server cannot be told apart from an
// impostor, so nothing was sent. To connect anyway, check Fingerprint() by
// another way and pass it as TSshOptions::acceptedHostKey.
class THostKeyError : public TKorvaneError {
 public:
  THostKeyError(std::string message, std::string fingerprint, bool changed)
      : TKorvaneError(std::move(message)), fingerprint_(std::move(fingerprint)), changed_(changed) {}
  const char* TypeName() const noexcept override { return "THostKeyError"; }
  // "SHA256:..." as `ssh-keygen -l` shows it.
  const std::string& Fingerprint() const noexcept { return fingerprint_; }
  // True when the file lists another key for this host (which may also mean
  // that somebody listens in), false when it lists none.
  bool Changed() const noexcept { return changed_; }

 private:
  std::string fingerprint_;
  bool changed_;
};

// The SSH server refused the login name with the password and key given.
class TAuthenticationError : public TKorvaneError {
 public:
  using TKorvaneError::TKorvaneError;
  const char* TypeName() const noexcept override { return "TAuthenticationError"; }
};

// A file could not be created, opened, read or written.
class TFileError : public TKorvaneError {
 public:
  using TKorvaneError::TKorvaneError;
  const char* TypeName() const noexcept override { return "TFileError"; }
};

// A text that had to be a number was not one.
class TConversionError : public TKorvaneError {
 public:
  using TKorvaneError::TKorvaneError;
  const char* TypeName() const noexcept override { return "TConversionError"; }
};

// The client was asked for something its state cannot give (checking an
// answer before any answer has arrived, lists of keys and values that differ).
class TUsageError : public TKorvaneError {
 public:
  using TKorvaneError::TKorvaneError;
  const char* TypeName() const noexcept override { return "TUsageError"; }
};

}  // namespace korvane
