#pragma once

#include <atomic>

namespace orvanta {

class PendingFile;
class SourceFile;

// Copies the source's bytes into out, from its start. Once stop is set, it
// ends after the piece under way with out's write failure "cancelled".
void copy_contents(const SourceFile& source, PendingFile& out, const std::atomic<bool>* stop);

}  // namespace orvanta
