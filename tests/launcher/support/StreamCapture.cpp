/*
 * Swaps the stream's buffer; buffer must be declared before saved, which uses it.
 */
#include "StreamCapture.h"

namespace qbtest {

StreamCapture::StreamCapture(std::ostream& stream)
    : captured(stream), saved(stream.rdbuf(buffer.rdbuf())) {}

StreamCapture::~StreamCapture() {
    captured.rdbuf(saved);
}

}  // namespace qbtest
