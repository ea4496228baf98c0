// The version every program of the system reports.
#pragma once

namespace qiv {

inline constexpr const char* kProgramVersion = "5.1";

}  // namespace qiv
