// VideoSources: how a video the content sources delivered becomes a video
// player's source, shared by every player of scene and fullscreen videos: a
// clip asset becomes an engine clip (with its file when it is one), and an
// address that does not begin with "http" is read as a file URI and its
// local path is played. Thread rules: plain functions, any thread.
#pragma once

#include <memory>
#include <string>

namespace Mirvel::Data {
class VideoClipAsset;
}
namespace Mirvel::Engine {
struct VideoClip;
}

namespace Mirvel::ARScene::VideoSources {

std::shared_ptr<const Engine::VideoClip> ClipOf(const Data::VideoClipAsset& asset);
// "http..." unchanged; "file:///a" and "file://host/a" give "/a"; %XX
// escapes are decoded except %00, which would cut the path short.
std::string LocalPathOf(const std::string& pathOrAddress);

}  // namespace Mirvel::ARScene::VideoSources
