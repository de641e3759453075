/*
 * Supplies the on-device answer a content source inherits and the log name cut from its runtime
 * type.
 */
#include "data/IUploadDownloadHandler.h"

#include <typeinfo>

#include "engine/TypeName.h"

namespace Mirvel::Data {

void IUploadDownloadHandler::IsAssetOnDevice(const std::string&, std::function<void(AssetPresence)> onAnswer) {
  if (onAnswer) onAnswer(AssetPresence::NotHeld);
}

std::string IUploadDownloadHandler::HandlerName() const {
  std::string full = Engine::FullTypeName(typeid(*this));
  // Keeps what follows the last dot: "A.B.Cms" gives "Cms".
  std::size_t dot = full.rfind('.');
  return dot == std::string::npos ? full : full.substr(dot + 1);
}

}  // namespace Mirvel::Data
