// What `ravix scan --publish` was asked for on the command line.
#pragma once

#include "BatchPayload.h"
#include "PublishUrl.h"

#include <cstdint>
#include <string>

namespace cli {

struct SPublishOptions {
    SPublishUrl url;
    EPayload ePayload = EPayload::Binary;
    uint64_t ullBatchScans = 0;   // 0: a batch every 100 ms
    int nQos = 1;
    std::size_t nQueue = 1000;    // batches waiting per board
    std::string strCaFile, strCertFile, strKeyFile;
    std::string strPasswordFile;  // empty: RAVIX_MQTT_PASSWORD, if set
    bool bMustDeliver = false;    // a scan that did not reach the broker fails the run
};

}  // namespace cli
