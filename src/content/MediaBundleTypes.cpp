// The bundle types of the media components (looping video, language-dependent
// content, the scavenger hunt and its HUD, language and video triggers) and
// of the engine's players they drive. Part of the kit's one table of types
// (KitTypes); see KitBundleComponents.h for the rules every type follows.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/ContentLocalization.h"
#include "content/ContentNotificationTrigger.h"
#include "content/ContentPrefabLocalization.h"
#include "content/HourglassAnimation.h"
#include "content/KitBundleTypeBuilder.h"
#include "content/KitBundleTypes.h"
#include "content/KitchenMachineLocalizationAudioSwitcher.h"
#include "content/LanguageEventTrigger.h"
#include "content/LoopingVideoBehaviour.h"
#include "content/ScavengerHuntGameController.h"
#include "content/ScavengerHuntProgressbar.h"
#include "content/ScavengerHuntSpawnPoint.h"
#include "content/VideoEventTrigger.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Canvas.h"
#include "engine/Renderer.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"

namespace Mirvel::Content::internal {

namespace {

using Member = Platform::Media::BundleRecord::Member;

// A language event trigger's entries are bound by their place in the list.
constexpr std::size_t kMaxLanguageEvents = 16;
// Clips a bundle describes: no file, so nothing outside the bundle is opened.
constexpr double kMaxClipFrames = 1e7;
// Upper bound for width and height alike; ReadClip pairs it with a lower bound of 1.
constexpr double kMaxClipSide = 8192;
// At 8000 samples a second this caps a narration at 4,800,000 samples. The error text in
// ReadNarration spells out 600, so the two have to change together.
constexpr double kMaxNarrationSeconds = 600;
constexpr int kNarrationRate = 8000;

// Returns the first member of that name, so a duplicate further on is ignored. The pointer leads
// into the record and is good only as long as the record's member list is unchanged.
const Member* Find(const Platform::Media::BundleRecord& r, const char* name) {
  for (const Member& m : r.members)
    if (m.name == name) return &m;
  return nullptr;
}

// "" when every member of `r` is one of `known`.
std::string OnlyMembers(const Platform::Media::BundleRecord& r, std::initializer_list<const char*> known,
                        std::size_t index) {
  // Like the other readers here, it answers with an empty string for success and a message
  // otherwise. The index in the message is the entry's place in the list, counted from 0.
  for (const Member& m : r.members) {
    bool found = false;
    for (const char* k : known) found = found || m.name == k;
    if (!found) return "entry " + std::to_string(index) + " has the unknown member \"" + m.name + "\"";
  }
  return {};
}

// A whole number member in [min, max]; `fallback` when absent.
std::string WholeMember(const Platform::Media::BundleRecord& r, const char* name, double min, double max,
                        double fallback, double& out, std::size_t index) {
  const Member* m = Find(r, name);
  // An absent member writes the fallback to out, whereas TextMember and NumberMember leave out as
  // it was.
  if (!m) {
    out = fallback;
    return {};
  }
  // Comparing with the truncated value refuses fractions: a frameRate of 29.97 truncates to 29 and
  // fails, while 30 passes. NaN fails the same comparison because it never equals itself, and
  // infinity fails the range. On failure out is not written.
  if (m->kind != Member::Kind::Number || std::trunc(m->number) != m->number || m->number < min || m->number > max)
    return "entry " + std::to_string(index) + ": \"" + name + "\" takes a whole number from " +
           std::to_string(static_cast<long long>(min)) + " to " + std::to_string(static_cast<long long>(max));
  out = m->number;
  return {};
}

// Required means that the member must be present; an empty text still passes. An optional member
// that is absent leaves out untouched, so callers start from an empty string.
std::string TextMember(const Platform::Media::BundleRecord& r, const char* name, bool required, std::string& out,
                       std::size_t index) {
  const Member* m = Find(r, name);
  if (!m) return required ? "entry " + std::to_string(index) + " has no \"" + name + "\"" : std::string();
  if (m->kind != Member::Kind::Text) return "entry " + std::to_string(index) + ": \"" + name + "\" takes a text";
  out = m->text;
  return {};
}

// "a;b/c": nodes of the template by their paths.
std::string NodePaths(const std::string& paths, Engine::Node& root, std::vector<Engine::WeakPtr<Engine::Node>>& out,
                      std::size_t index) {
  // For "a;b/c" the first pass takes "a" (0 to 1) and moves start to 2; the second finds no
  // semicolon, takes "b/c" up to the length 5 and sets start to 6, which ends the loop. An empty
  // text names no nodes and succeeds. A semicolon at the end adds one more path, an empty one.
  std::size_t start = 0;
  while (start <= paths.size() && !paths.empty()) {
    // The limit to the text's length matters in the last pass: find returns npos there, and npos +
    // 1 would wrap to 0 and start the text over again.
    const std::size_t end = std::min(paths.find(';', start), paths.size());
    const std::string path = paths.substr(start, end - start);
    Engine::Node* node = NodeAt(root, path);
    // Nodes found before the bad path are already in out. The callers pass the list of a local
    // entry that they discard on an error.
    if (!node) return "entry " + std::to_string(index) + " names no node of the template (\"" + path + "\")";
    out.push_back(node->Weak());
    start = end + 1;
  }
  return {};
}

// A clip described by the bundle: {"videoClip": "<name>", "frameCount": n,
// "frameRate": n, "width": n, "height": n} (all but the name optional).
std::string ReadClip(const Platform::Media::BundleRecord& r, std::shared_ptr<const Engine::VideoClip>& out,
                     std::size_t index) {
  std::string name;
  if (std::string why = TextMember(r, "videoClip", false, name, index); !why.empty()) return why;
  // No name means no clip: out keeps its value, and the frame and size members are not checked.
  if (name.empty()) return {};
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = name;
  double frames = 0, rate = 0, width = 0, height = 0;
  // The braces evaluate the four calls in order before the loop starts, so if several members are
  // bad the first one listed is reported. With only a name given, the clip has 250 frames at 25 a
  // second, which is 10 seconds, at 640 by 360.
  for (std::string why : {WholeMember(r, "frameCount", 0, kMaxClipFrames, 250, frames, index),
                          WholeMember(r, "frameRate", 1, 240, 25, rate, index),
                          WholeMember(r, "width", 1, kMaxClipSide, 640, width, index),
                          WholeMember(r, "height", 1, kMaxClipSide, 360, height, index)})
    if (!why.empty()) return why;
  // The casts lose nothing here, because WholeMember has let through only whole numbers within
  // limits that fit the target types.
  clip->frameCount = static_cast<std::uint64_t>(frames);
  clip->frameRate = rate;
  clip->width = static_cast<int>(width);
  clip->height = static_cast<int>(height);
  out = std::move(clip);
  return {};
}

// Turns the records into localized entries, each with a language code, an optional clip and
// optional nodes. The paths are looked up from root, so the nodes must exist before this value is
// applied.
std::string ReadLocalizedVideos(const Value& v, Engine::Node& root, std::vector<ContentLocalizationData>& out) {
  if (v.kind != Kind::Records)
    return Want("an array of {\"languageCode\": <text>, \"videoClip\": <text>, \"prefabs\": \"<path>;<path>\"}");
  // Collected in a local list and moved to out at the end, so one bad record leaves the
  // component's earlier content whole.
  std::vector<ContentLocalizationData> entries;
  for (std::size_t i = 0; i < v.records.size(); ++i) {
    const auto& r = v.records[i];
    ContentLocalizationData entry;
    // The list of names includes the members that ReadClip reads, because a name absent from it is
    // refused here. A new clip member has to be added in both places.
    for (std::string why : {OnlyMembers(r, {"languageCode", "videoClip", "frameCount", "frameRate", "width", "height",
                                            "prefabs"},
                                        i),
                            TextMember(r, "languageCode", true, entry.languageCode, i), ReadClip(r, entry.videoClip, i)})
      if (!why.empty()) return why;
    std::string paths;
    if (std::string why = TextMember(r, "prefabs", false, paths, i); !why.empty()) return why;
    // The paths are resolved only after the text check, so a member of the wrong kind is reported
    // as such and not as a missing node.
    if (std::string why = NodePaths(paths, root, entry.prefabs, i); !why.empty()) return why;
    entries.push_back(std::move(entry));
  }
  out = std::move(entries);
  return {};
}

// Follows the same steps as ReadLocalizedVideos but without a clip, so the clip's members count as
// unknown here.
std::string ReadLocalizedGroups(const Value& v, Engine::Node& root, std::vector<ContentPrefabLocalizationEntry>& out) {
  if (v.kind != Kind::Records) return Want("an array of {\"languageCode\": <text>, \"prefabs\": \"<path>;<path>\"}");
  std::vector<ContentPrefabLocalizationEntry> entries;
  for (std::size_t i = 0; i < v.records.size(); ++i) {
    const auto& r = v.records[i];
    ContentPrefabLocalizationEntry entry;
    std::string paths;
    for (std::string why : {OnlyMembers(r, {"languageCode", "prefabs"}, i),
                            TextMember(r, "languageCode", true, entry.languageCode, i),
                            TextMember(r, "prefabs", false, paths, i)})
      if (!why.empty()) return why;
    if (std::string why = NodePaths(paths, root, entry.prefabs, i); !why.empty()) return why;
    entries.push_back(std::move(entry));
  }
  // Replaces the whole list instead of adding to it; a value with no records leaves the component
  // without entries.
  out = std::move(entries);
  return {};
}

// A silent narration of a name and length: [{"name": <text>, "seconds": n}].
std::string ReadNarration(const Value& v, std::shared_ptr<const Engine::AudioClip>& out) {
  const std::string shape = Want("[{\"name\": <text>, \"seconds\": <number>}]");
  // The value is a list only in form: exactly one record is accepted, and none or two give the
  // shape message.
  if (v.kind != Kind::Records || v.records.size() != 1) return shape;
  const auto& r = v.records[0];
  std::string name;
  if (std::string why = OnlyMembers(r, {"name", "seconds"}, 0); !why.empty()) return shape + "; " + why;
  if (std::string why = TextMember(r, "name", true, name, 0); !why.empty()) return shape + "; " + why;
  double seconds = 0.1;
  if (const Member* m = Find(r, "seconds")) {
    // Written as not above 0 instead of 0 or below, so that NaN is refused as well.
    if (m->kind != Member::Kind::Number || !(m->number > 0) || m->number > kMaxNarrationSeconds)
      return shape + "; \"seconds\" takes a number above 0 and up to 600";
    seconds = m->number;
  }
  // Rounding up gives any positive length at least one sample: 0.00001 seconds is 0.08 of a sample
  // and becomes 1. The default of 0.1 seconds gives 800, and 1.5 seconds give 12000.
  const auto samples = static_cast<std::size_t>(std::ceil(seconds * kNarrationRate));
  // A new clip replaces the pointer, so anything still holding the previous clip is not affected.
  out = std::make_shared<const Engine::AudioClip>(name, 1, kNarrationRate, std::vector<float>(samples, 0.0f));
  return {};
}

std::string ReadLanguageEvents(const Value& v, std::vector<LanguageEvent>& out) {
  // The limit equals the number of response hooks made in AddMediaTypes; an entry past it would
  // have an event that no name reaches. The message repeats the 16 as text and has to follow the
  // constant.
  if (v.kind != Kind::Records || v.records.size() > kMaxLanguageEvents)
    return Want("an array of up to 16 {\"language\": <text>} (\"Fallback\" for the fallback)");
  std::vector<LanguageEvent> entries;
  for (std::size_t i = 0; i < v.records.size(); ++i) {
    // Each entry starts with a new event of its own, so there is something to subscribe to even
    // though the bundle gives only the language.
    LanguageEvent entry;
    for (std::string why :
         {OnlyMembers(v.records[i], {"language"}, i), TextMember(v.records[i], "language", true, entry.language, i)})
      if (!why.empty()) return why;
    entries.push_back(std::move(entry));
  }
  // The old entries go together with their events, so handlers bound to them are not carried over.
  // The list therefore has to be set before its responses are bound.
  out = std::move(entries);
  return {};
}

// Only the flag is written, in place. The event inside out stays the same object, so handlers
// already bound to it survive, unlike with ReadLanguageEvents.
std::string ReadVideoEvent(const Value& v, VideoEvent& out) {
  const std::string shape = Want("[{\"invokeOnlyOnce\": <true or false>}]");
  if (v.kind != Kind::Records || v.records.size() != 1) return shape;
  if (std::string why = OnlyMembers(v.records[0], {"invokeOnlyOnce"}, 0); !why.empty()) return shape + "; " + why;
  // A record without the member is accepted and leaves the flag as it was.
  if (const Member* m = Find(v.records[0], "invokeOnlyOnce")) {
    if (m->kind != Member::Kind::Bool) return shape;
    out.invokeOnlyOnce = m->flag;
  }
  return {};
}

std::string NumberMember(const Platform::Media::BundleRecord& r, const char* name, double& out, std::size_t index) {
  const Member* m = Find(r, name);
  if (!m) return {};
  // Checked against the range of float because the coordinates are narrowed to float later on.
  if (m->kind != Member::Kind::Number || !FitsFloat(m->number))
    return "entry " + std::to_string(index) + ": \"" + name + "\" takes a finite number";
  out = m->number;
  return {};
}

// [{"duration": s}, {"x": .., "y": .., "z": ..}, ...]: the path's length
// and its points in order.
std::string ReadHourglassPath(const Value& v, HourglassAnimation::PathTween& out) {
  // Builds a path from a mixed list. For example, {"duration": 2}, {"x": 1}, {"y": 3} gives a
  // duration of 2 and the points (1, 0, 0) and (0, 3, 0).
  if (v.kind != Kind::Records) return Want("an array of {\"x\", \"y\", \"z\"} points and {\"duration\": <seconds>}");
  HourglassAnimation::PathTween path;
  for (std::size_t i = 0; i < v.records.size(); ++i) {
    const auto& r = v.records[i];
    if (std::string why = OnlyMembers(r, {"x", "y", "z", "duration"}, i); !why.empty()) return why;
    // This member decides what a record is: one that has it sets the length and adds no point. It
    // may stand anywhere in the list, and if there are several the last one counts.
    if (Find(r, "duration")) {
      double d = path.duration;
      if (std::string why = NumberMember(r, "duration", d, i); !why.empty()) return why;
      // Zero is allowed; only a negative length is refused.
      if (d < 0) return "entry " + std::to_string(i) + ": \"duration\" takes a number of 0 or more";
      path.duration = d;
      continue;
    }
    // Axes left out stay 0, so an empty record stands for the point (0, 0, 0).
    double x = 0, y = 0, z = 0;
    for (std::string why : {NumberMember(r, "x", x, i), NumberMember(r, "y", y, i), NumberMember(r, "z", z, i)})
      if (!why.empty()) return why;
    path.localPoints.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
  // The path was built from a fresh PathTween, so a list without a duration brings back the type's
  // default and does not keep an earlier length.
  out = std::move(path);
  return {};
}

}  // namespace

// Registers the types under the names bundles use. The quoted texts are what a bundle refers to,
// while the member pointers behind them are free to change: renaming a C++ member is harmless if
// its text stays, but changing a text breaks the bundles that use it.
void AddMediaTypes(KitTypeTable& t) {
  t["VideoPlayer"] = TypeBuilder<Engine::VideoPlayer>()
                         .Bool("playOnAwake", &Engine::VideoPlayer::playOnAwake)
                         .Bool("isLooping", &Engine::VideoPlayer::isLooping)
                         .Op("Play", &Engine::VideoPlayer::Play)
                         .Op("Pause", &Engine::VideoPlayer::Pause)
                         .Op("Stop", &Engine::VideoPlayer::Stop)
                         .Done();
  t["AudioSource"] = TypeBuilder<Engine::AudioSource>()
                         .Bool("playOnAwake", &Engine::AudioSource::playOnAwake)
                         .Bool("mute", &Engine::AudioSource::mute)
                         .Add("Play", ArgKind::None, [](Engine::AudioSource& c, const Value*, Engine::Node*) { c.Play(); })
                         .Op("Stop", &Engine::AudioSource::Stop)
                         .Done();
  // SetAspectRatio has a defaulted parameter, which a member pointer cannot fill in, so a lambda
  // makes the call. The two materials are not among the members offered; while they are empty,
  // OnLoaded leaves the surface's material in place.
  t["LoopingVideoBehaviour"] =
      TypeBuilder<LoopingVideoBehaviour>()
          .NodeRef("front", &LoopingVideoBehaviour::front)
          .ComponentRef("videoPlayer", &LoopingVideoBehaviour::videoPlayer)
          .ComponentRef("audioSource", &LoopingVideoBehaviour::audioSource)
          .ComponentRef("visibilityCheckRenderer", &LoopingVideoBehaviour::visibilityCheckRenderer)
          .ComponentRef("_videoPlayer", &LoopingVideoBehaviour::_videoPlayer)
          .Add("SetAspectRatio", ArgKind::None,
               [](LoopingVideoBehaviour& c, const Value*, Engine::Node*) { c.SetAspectRatio(); })
          .Done();
  t["ContentLocalization"] =
      TypeBuilder<ContentLocalization>()
          .ComponentRef("videoPlayer", &ContentLocalization::videoPlayer)
          .Bool("playOnActivation", &ContentLocalization::playOnActivation)
          .Bool("videoLoop", &ContentLocalization::videoLoop)
          .Bool("canFade", &ContentLocalization::canFade)
          .Bool("onlyFullscreen", &ContentLocalization::onlyFullscreen)
          .Bool("ignoreGlobalPause", &ContentLocalization::ignoreGlobalPause)
          .NodeRef("videoControls", &ContentLocalization::videoControls)
          .NodeRef("playButton", &ContentLocalization::playButton)
          .NodeRef("pauseButton", &ContentLocalization::pauseButton)
          .ComponentRef("videoPlane", &ContentLocalization::videoPlane)
          .ComponentRef("uiCanvas", &ContentLocalization::uiCanvas)
          .Field("localizedContent",
                 [](ContentLocalization& c, const Value& v, Engine::Node& root) {
                   // The root is passed on because the entries name their nodes by path. The error
                   // text, if there is one, goes back as the field's result.
                   return ReadLocalizedVideos(v, root, c.localizedContent);
                 })
          .Event("EnterFullScreen", &ContentLocalization::EnterFullScreen)
          .Event("ExitFullScreen", &ContentLocalization::ExitFullScreen)
          .Op("PreparePrefab", &ContentLocalization::PreparePrefab)
          .Op("ResetPrefab", &ContentLocalization::ResetPrefab)
          .Op("StartPrefab", &ContentLocalization::StartPrefab)
          .Op("StopPrefab", &ContentLocalization::StopPrefab)
          .Op("PlayVideo", &ContentLocalization::PlayVideo)
          .Op("PauseVideo", &ContentLocalization::PauseVideo)
          .Op("StopVideo", &ContentLocalization::StopVideo)
          .Op("EnterFullscreenMode", &ContentLocalization::EnterFullscreenMode)
          .Op("PlayVideoInFullscreen", &ContentLocalization::PlayVideoInFullscreen)
          .Op("ShowUI", &ContentLocalization::ShowUI)
          .Op("HideUI", &ContentLocalization::HideUI)
          .Op("ForceHideUI", &ContentLocalization::ForceHideUI)
          .Op("FadeIn", &ContentLocalization::FadeIn)
          .Op("FadeOut", &ContentLocalization::FadeOut)
          .Done();
  t["ContentPrefabLocalization"] =
      TypeBuilder<ContentPrefabLocalization>()
          .Field("localizedContent",
                 [](ContentPrefabLocalization& c, const Value& v, Engine::Node& root) {
                   // As above, the root is needed to turn paths into nodes.
                   return ReadLocalizedGroups(v, root, c.localizedContent);
                 })
          .Op("OnLocalizeEvent", &ContentPrefabLocalization::OnLocalizeEvent)
          .Done();
  // Setting de or en only stores the clip. The audio source gets it when OnLocalizeEvent next
  // runs, from Start, from a language change or through the operation offered here.
  t["KitchenMachineLocalizationAudioSwitcher"] =
      TypeBuilder<KitchenMachineLocalizationAudioSwitcher>()
          .Field("de", [](KitchenMachineLocalizationAudioSwitcher& c, const Value& v,
                          Engine::Node&) { return ReadNarration(v, c.de); })
          .Field("en", [](KitchenMachineLocalizationAudioSwitcher& c, const Value& v,
                          Engine::Node&) { return ReadNarration(v, c.en); })
          .ComponentRef("audioSource", &KitchenMachineLocalizationAudioSwitcher::audioSource)
          .Op("OnLocalizeEvent", &KitchenMachineLocalizationAudioSwitcher::OnLocalizeEvent)
          .Done();
  {
    // Held in a variable instead of one chained expression, because the numbered response events
    // are added to the finished type afterwards.
    TypeBuilder<LanguageEventTrigger> b;
    b.Field("languageEvents",
            [](LanguageEventTrigger& c, const Value& v, Engine::Node&) { return ReadLanguageEvents(v, c.languageEvents); })
        .Bool("invokeAgainOnLanguageChanged", &LanguageEventTrigger::invokeAgainOnLanguageChanged)
        .Op("Trigger", &LanguageEventTrigger::Trigger);
    KitType type = b.Done();
    // "response0" is the first entry's event, "response1" the second's, ...
    for (std::size_t i = 0; i < kMaxLanguageEvents; ++i) {
      EventHook hook;
      // The place i is captured by value and looked up when someone subscribes, not when the type
      // is built, so the hook works with whatever list the component has at that moment. The cast
      // relies on the hook being used only with components of this type.
      hook.subscribe = [i](Engine::Component& c, std::function<void(const Value*)> handler) -> Engine::EventToken {
        auto& events = static_cast<LanguageEventTrigger&>(c).languageEvents;
        // All 16 names exist whatever the list's length. With two entries, response0 and response1
        // bind, while response2 gets an empty token and no error.
        if (i >= events.size() || !events[i].response) return {};
        // The event carries no value, so the handler is given a null pointer and must accept it.
        return events[i].response->Subscribe([handler] { handler(nullptr); });
      };
      type.events["response" + std::to_string(i)] = std::move(hook);
    }
    t["LanguageEventTrigger"] = std::move(type);
  }
  {
    // The three video events share their names between a field, which takes the invokeOnlyOnce
    // flag, and an event hook, which takes subscribers.
    TypeBuilder<VideoEventTrigger> b;
    b.Bool("bypassVideoEventsInvoke", &VideoEventTrigger::bypassVideoEventsInvoke)
        .Field("onVideoStarted",
               [](VideoEventTrigger& c, const Value& v, Engine::Node&) { return ReadVideoEvent(v, c.onVideoStarted); })
        .Field("onVideoStopped",
               [](VideoEventTrigger& c, const Value& v, Engine::Node&) { return ReadVideoEvent(v, c.onVideoStopped); })
        .Field("onVideoLoopPointReached",
               [](VideoEventTrigger& c, const Value& v, Engine::Node&) {
                 return ReadVideoEvent(v, c.onVideoLoopPointReached);
               })
        .OpBool("SetBypass", &VideoEventTrigger::SetBypass);
    KitType type = b.Done();
    // Takes the type by reference, so the calls to add must come before the type is moved into the
    // table. The hook itself keeps only the member pointer, by value, and so can outlive this
    // block.
    auto add = [&type](const char* name, VideoEvent VideoEventTrigger::*member) {
      EventHook hook;
      hook.subscribe = [member](Engine::Component& c, std::function<void(const Value*)> handler) {
        // The response is part of the VideoEvent itself and not a pointer, so there is no empty
        // case to test as there is for language events.
        return (static_cast<VideoEventTrigger&>(c).*member).response.Subscribe([handler] { handler(nullptr); });
      };
      type.events[name] = std::move(hook);
    };
    add("onVideoStarted", &VideoEventTrigger::onVideoStarted);
    add("onVideoStopped", &VideoEventTrigger::onVideoStopped);
    add("onVideoLoopPointReached", &VideoEventTrigger::onVideoLoopPointReached);
    t["VideoEventTrigger"] = std::move(type);
  }
  using Game = ScavengerHuntGameController;
  // The quoted names repeat the member names letter for letter, unusual spellings included, and
  // bundles have to write them the same way.
  t["ScavengerHuntGameController"] =
      TypeBuilder<Game>()
          .NodeRef("editModeRepresentationObject", &Game::editModeRepresentationObject)
          .Float("delayGameStart", &Game::delayGameStart)
          .Float("maxVistaReplaceDistance", &Game::maxVistaReplaceDistance)
          .Int("numberAtRandomizeSpawns", &Game::numberAtRandomizeSpawns, 0, 1000)
          .Float("helpCountdownInSecounds", &Game::helpCountdownInSecounds)
          .Float("areaDistanceWarning", &Game::areaDistanceWarning)
          .Text("areaWarningMessageTerm", &Game::areaWarningMessageTerm)
          .NodeRef("visualGuideObject", &Game::visualGuideObject)
          .Bool("openWebsiteAfterFinishCollecting", &Game::openWebsiteAfterFinishCollecting)
          .ComponentRef("footprintHintNotification", &Game::footprintHintNotification)
          .ComponentRef("directionHintNotification", &Game::directionHintNotification)
          .NodeRef("forceTargetNearbyObject", &Game::forceTargetNearbyObject)
          .Bool("useCountdownTimer", &Game::useCountdownTimer)
          .Float("countdown", &Game::countdown)
          .Float("eventBeforeCountdownEnded", &Game::eventBeforeCountdownEnded)
          .Bool("stopTimerAfterCountdown", &Game::stopTimerAfterCountdown)
          .Bool("showWinWebsite", &Game::showWinWebsite)
          .Bool("enablePuzzleIconHelper", &Game::enablePuzzleIconHelper)
          .Bool("enableVignetteHelper", &Game::enableVignetteHelper)
          .Bool("guideUserToTarget", &Game::guideUserToTarget)
          .Bool("showTutorial", &Game::showTutorial)
          .Event("onGameStart", &Game::onGameStart)
          .Event("onSpawnpointsFound", &Game::onSpawnpointsFound)
          .Event("onSpecialPuzzleFound", &Game::onSpecialPuzzleFound)
          .Event("onPuzzleStateChanged", &Game::onPuzzleStateChanged)
          .Event("onCountdownBeforeEnded", &Game::onCountdownBeforeEnded)
          .Event("onCountdownTimerEnds", &Game::onCountdownTimerEnds)
          .Event("onGameEnd", &Game::onGameEnd)
          .Op("StartGame", &Game::StartGame)
          .OpBool("ResetGame", &Game::ResetGame)
          .Op("StopGame", &Game::StopGame)
          .Op("ResetTimer", &Game::ResetTimer)
          .Op("ShowCongratulationWebsite", &Game::ShowCongratulationWebsite)
          .Op("DisablePuzzleDetection", &Game::DisablePuzzleDetection)
          .Op("DisablePuzzleSpawns", &Game::DisablePuzzleSpawns)
          .Op("PreparePrefab", &Game::PreparePrefab)
          .Done();
  t["ScavengerHuntSpawnPoint"] =
      TypeBuilder<ScavengerHuntSpawnPoint>()
          .NodeRef("editModeRepresentationObject", &ScavengerHuntSpawnPoint::editModeRepresentationObject)
          .NodeRef("puzzleObject", &ScavengerHuntSpawnPoint::puzzleObject)
          .ComponentRef("objectRenderer", &ScavengerHuntSpawnPoint::objectRenderer)
          .Float("startFadeInProperty", &ScavengerHuntSpawnPoint::startFadeInProperty)
          .Bool("isSpecialObject", &ScavengerHuntSpawnPoint::isSpecialObject)
          .OpNode("OnCollected", &ScavengerHuntSpawnPoint::OnCollected)
          .Done();
  // The three fields use lambdas because their values lie inside nested settings, or need a reader
  // of their own, which a plain member pointer does not cover.
  t["HourglassAnimation"] =
      TypeBuilder<HourglassAnimation>()
          .Field("animationPath",
                 [](HourglassAnimation& c, const Value& v, Engine::Node&) { return ReadHourglassPath(v, c.animationPath); })
          .Field("tweenAnimationComponent",
                 [](HourglassAnimation& c, const Value& v, Engine::Node&) -> std::string {
                   // Both numbers are checked before either is stored, so a bad duration does not
                   // leave a new scale behind. A negative scale is accepted, a negative duration
                   // is not.
                   if (v.kind != Kind::Numbers || v.numbers.size() != 2 || !FitsFloat(v.numbers[0]) ||
                       !FitsFloat(v.numbers[1]) || v.numbers[1] < 0)
                     return Want("[<starting scale>, <seconds>]");
                   // One number serves all three axes: [0.5, 2] starts from the scale (0.5, 0.5,
                   // 0.5) and lasts 2 seconds.
                   c.tweenAnimationComponent.fromScale = glm::vec3(static_cast<float>(v.numbers[0]));
                   c.tweenAnimationComponent.duration = v.numbers[1];
                   return {};
                 })
          .Field("idleAnimation",
                 [](HourglassAnimation& c, const Value& v, Engine::Node&) -> std::string {
                   // The sign is not restricted, so a negative speed is accepted, and so is 0.
                   if (v.kind != Kind::Number || !FitsFloat(v.number)) return Want("degrees a second");
                   c.idleAnimation.degreesPerSecond = static_cast<float>(v.number);
                   return {};
                 })
          .Event("OnIdle", &HourglassAnimation::OnIdle)
          .Done();
  using Hud = ScavengerHuntProgressbar;
  // The binder is chosen by the argument an operation takes: OpInt for the score texts, OpText for
  // the settings and time texts, OpFloat for UpdateTimeText, OpBool for ResetAndShow, and Op where
  // there is none. If a method's parameter changes, its binder has to change with it.
  t["ScavengerHuntProgressbar"] = TypeBuilder<Hud>()
                                      .Text("gameSettingsButtonTextTerm", &Hud::gameSettingsButtonTextTerm)
                                      .Text("buttonWinTerm", &Hud::buttonWinTerm)
                                      .Text("dontShowAgainTextTerm", &Hud::dontShowAgainTextTerm)
                                      .Text("dontShowAgainCloseButtonTextTerm", &Hud::dontShowAgainCloseButtonTextTerm)
                                      .Text("winURLTerm", &Hud::winURLTerm)
                                      .Text("tutorialURLTerm", &Hud::tutorialURLTerm)
                                      .Vector<4>("webViewDisplayMargin", &Hud::webViewDisplayMargin)
                                      .Event("OnPageOpened", &Hud::OnPageOpened)
                                      .Event("OnPageClosed", &Hud::OnPageClosed)
                                      .OpBool("ResetAndShow", &Hud::ResetAndShow)
                                      .Op("ResetAndHide", &Hud::ResetAndHide)
                                      .Op("ResetUI", &Hud::ResetUI)
                                      .OpInt("UpdateSpecialItemText", &Hud::UpdateSpecialItemText)
                                      .OpInt("UpdateScoreText", &Hud::UpdateScoreText)
                                      .OpText("UpdateSettingsText", &Hud::UpdateSettingsText)
                                      .OpText("SetTimeText", &Hud::SetTimeText)
                                      .OpFloat("UpdateTimeText", &Hud::UpdateTimeText)
                                      .Op("CloseWebView", &Hud::CloseWebView)
                                      .Done();
}

}  // namespace Mirvel::Content::internal
