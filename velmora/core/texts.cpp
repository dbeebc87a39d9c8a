// HostLoadText: the host's own texts (module 0) and those of loaded modules.
#include <cstring>

#include "velmora/core/faults.h"
#include "velmora/core/module_texts.h"

namespace {

// Progress texts that the host shows while a filter imports.
const char* HostText(uint16_t textId) {
    switch (textId) {
    case VelmoraTextConverting: return "Converting image...";
    case VelmoraTextDecompressing: return "Decompressing image...";
    default: return nullptr;
    }
}

uint16_t CopyText(const char* text, char* buffer, uint16_t capacity) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // Compared at full width before narrowing, so a long text is cut rather than wrapped: length
    // 70000 with capacity 80 copies 80 bytes.
    const uint16_t copied = static_cast<uint16_t>(length < capacity ? length : capacity);
    // A null text has length 0 and must not reach memcpy; the buffer then becomes "".
    if (copied != 0) std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return copied;
}

}  // namespace

extern "C" uint16_t HostLoadText(HostModule module, uint16_t textId, char* buffer, uint16_t capacity) {
    // Runs ahead of the null check, so a call without a buffer still passes through fault
    // injection.
    const Status injected = velmora::faults::Enter(VelmoraOpLoadText);
    if (buffer == nullptr) return 0;
    // The injected status is dropped; the caller sees an empty text and 0.
    if (injected != 0) return CopyText(nullptr, buffer, capacity);
    const char* text = module == nullptr ? HostText(textId) : velmora::texts::FindModuleText(module, textId);
    return CopyText(text, buffer, capacity);
}
