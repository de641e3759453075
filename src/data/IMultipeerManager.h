// IMultipeerManager: the guided-tour command channel as the tour data uses it
// (the guided-tour subsystem implements it): sending the whole database to
// the peers. Only the command and parameter the database needs are declared;
// that subsystem adds the rest of its commands and parameters.
//
// Owner: the multi-device component; holders keep a weak handle. Sending
// reports no failure. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace Mirvel::Data {

// Guide command numbers are part of the peers' wire format.
enum class TourCommandType : std::int32_t {
  setDatabase = 4,  // stringParam: the whole database JSON text
};

struct TourCommandParam {
  std::string stringParam;
};

class IMultipeerManager {
 public:
  virtual ~IMultipeerManager() = default;
  // Sends the command to `toPeer` (empty: every peer) to run `delaySeconds`
  // from now, and runs it here too unless `dontRunOnSelf`.
  virtual void SendSyncedCommand(TourCommandType command, const TourCommandParam& param, float delaySeconds,
                                 bool dontRunOnSelf, const std::string& toPeer, bool sendReliably) = 0;
};

}  // namespace Mirvel::Data
