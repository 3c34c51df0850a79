// The HPFS recogniser (file-system kind 5): detection and the search find an HPFS volume
// with its size, label and serial number. Nothing beyond the open is supported: the
// check reports the kind as unsupported and every writing operation refuses.
#pragma once

#include "resizer/generic/fs.h"
#include "resizer/generic/signature.h"

namespace resizer {

class HPFSProcessor : public FSProcessor {
public:
    FSKind GetType() const override { return FS_HPFS; }
    Recognition Recognise() override;
    // The boot sector's name and the superblock's and spare block's signatures.
    static bool Signature(SignatureView& place);
    void Check(bool quick, bool option, const PartitionInfo* prior) override;
    void Prepare(const OperationParams& params, FSProcessor* source) override;
    void Resize(FSProcessor& source) override;
    void Format() override;
    void StreamOut(FSProcessor& target, StreamOutHooks* hooks) override;
};

} // namespace resizer
