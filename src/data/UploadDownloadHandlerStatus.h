// UploadDownloadHandlerStatus and UploadDownloadError: how every content
// source and the content-source chain report a failure. Plain values, copied
// freely; failures travel through callbacks as these, never as exceptions.
// For the chain, NotFound and ParameterError mean "this source cannot serve
// this address" and pass a request on; every other status ends it.
// Thread rules: values, safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Mirvel::Data {

enum class UploadDownloadHandlerStatus : std::int32_t {
  Success = 0,
  GenericError = 1,
  NotFound = 2,
  ParameterError = 3,
  PermissionDenied = 4,
  ConnectionError = 5,
  OutOfMemory = 6,
  OutOfDiskSpace = 7,
  Timeout = 8,
  UnsupportedFileType = 9,
  DataProcessingError = 10,
};

// "NotFound", ...; the number for values outside the enumeration.
std::string UploadDownloadHandlerStatusName(UploadDownloadHandlerStatus status);

// True for the two statuses that hand a request on to the next source.
bool PassesToNextHandler(UploadDownloadHandlerStatus status);

// The error object that comes with a failure: its message is the text that
// is logged or shown.
struct UploadDownloadError {
  std::string message;
  // The text form used in log lines.
  const std::string& ToString() const { return message; }
  friend bool operator==(const UploadDownloadError&, const UploadDownloadError&) = default;
};

}  // namespace Mirvel::Data
