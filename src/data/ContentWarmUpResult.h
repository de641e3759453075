// ContentWarmUpResult: how a content warm-up (DatabaseManager::
// PredownloadAllContent) ended, handed to each of its callers: whether every
// object's asset is now in the sources' caches and, when not, which objects
// are missing and why. A caller that only needs "all there or not" reads
// Succeeded(); one that tells the visitor reads the outcome and the list.
//
// Plain values, copied freely. Thread rules: main thread, like the warm-up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/UploadDownloadHandlerStatus.h"

namespace Mirvel::Data {

enum class ContentWarmUpOutcome {
  Complete,   // every object's asset was fetched (objects without an asset path count as fetched)
  Partial,    // some assets were fetched; `failedObjects` names the others
  Failed,     // objects were asked for and not one asset was fetched
  Cancelled,  // the database manager was destroyed before the end
};

// One object whose asset could not be fetched.
struct ContentWarmUpFailure {
  std::string objectID;  // the record's id; may be empty in a hand-written database
  std::string path;      // the asset path that was asked for
  UploadDownloadHandlerStatus status = UploadDownloadHandlerStatus::GenericError;
  std::string error;  // the source's message
};

struct ContentWarmUpResult {
  ContentWarmUpOutcome outcome = ContentWarmUpOutcome::Complete;
  std::size_t objectCount = 0;  // objects counted when the warm-up began
  std::vector<ContentWarmUpFailure> failedObjects;  // in request order
  // Asked once at the end when an object failed; true when nothing failed.
  bool networkReachable = true;

  bool Succeeded() const { return outcome == ContentWarmUpOutcome::Complete; }
};

}  // namespace Mirvel::Data
