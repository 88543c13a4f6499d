#pragma once

// What the role and role-binding documents share before they are assembled: labels from
// "key=value" options, the checks of their texts, and the clock reading of their times.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include <utility>

namespace qel::cli {

// Label pairs as given, key first; absent when no label was given.
using LabelPairs = std::optional<std::vector<std::pair<std::string, std::string>>>;

// The labels as a map; a repeated key keeps its last value. None gives an empty map.
std::map<std::string, std::string> labels_map(LabelPairs labels);

// A description of more than 100 bytes fails with "Description must be 100 characters or less";
// then the labels must pass validate_labels.
CliResult<void> check_document_texts(const std::string& description,
                                     const std::map<std::string, std::string>& labels);

// The time since the UNIX epoch, read once; a clock before the epoch fails with
// "Time went backwards".
CliResult<std::chrono::nanoseconds> time_since_epoch();

// Whole microseconds of a reading (the creation and update times of documents).
std::uint64_t micros_of(std::chrono::nanoseconds since_epoch);

}  // namespace qel::cli
