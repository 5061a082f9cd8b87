// Request limits drawn from a fuzzer's input, small enough for the inputs to reach them.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>

#include "http_request_parser.h"

// A head of `minHead` to `maxHead` bytes at the most and a decoded body of up to `maxBody`.
inline lumaro::RequestLimits drawRequestLimits(FuzzedDataProvider& input, size_t minHead,
                                               size_t maxHead, size_t maxBody) {
  lumaro::RequestLimits limits;
  limits.maxHead = input.ConsumeIntegralInRange<size_t>(minHead, maxHead);
  limits.maxBody = input.ConsumeIntegralInRange<size_t>(0, maxBody);
  return limits;
}
