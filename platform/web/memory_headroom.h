#pragma once
// How much more memory this process may take before an allocation fails: the least of what its
// address-space limit, its control group's limit and the system's available memory leave.

#include <cstdint>
#include <optional>

namespace web::detail {

// Bytes left, or nothing when no limit could be read (other systems).
std::optional<std::uint64_t> memoryHeadroom();

}  // namespace web::detail
