#pragma once

#include "app/common/ParallelFor.h"

// The analysis's passes over columns split into chunks on several threads.
namespace corvelian::analysis {

using corvelian::parallelFor;

}  // namespace corvelian::analysis
