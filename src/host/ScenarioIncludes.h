// Reusable blocks of scenario steps: a step {"include": "enter-station.json",
// "with": {"station": "002"}} stands for the steps of that block file (a JSON
// list of steps), with "${station}" in their texts replaced by "002". Blocks
// may include blocks, up to kMostIncludeDepth deep.
//
// A block's path is relative to the file that includes it and must stay
// inside the scenario's folder (no absolute paths, no way out by ".." or a
// link). Every expanded step keeps where it came from ("step 5 >
// enter-station.json step 2"), so errors and failures name the block and
// its step.
// Thread rules: pure functions over files, any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Mirvel::App {

inline constexpr int kMostIncludeDepth = 8;

// Replaces every include step of `steps` (a scenario's list, labelled
// `label`: "step", "start-up step") by its block's steps. `scenarioFile`
// empty: the scenario is not read from a file, and an include is an error.
// `out` gets the expanded list and `wheres` each of its steps' place. False
// with `error` set (naming the step and the chain of blocks) when an include
// cannot be used.
bool ExpandScenarioIncludes(const nlohmann::json& steps, const std::string& label,
                            const std::filesystem::path& scenarioFile, nlohmann::json& out,
                            std::vector<std::string>& wheres, std::string& error);

}  // namespace Mirvel::App
