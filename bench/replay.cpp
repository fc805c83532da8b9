/*
 * Packs recorded host calls into a compact script and plays them back without the plug-in. The
 * constructor turns each call into a fixed-size step and copies its values, bytes or text into one
 * of three shared pools, where the step finds them by offset. Replay walks the steps in recorded
 * order and makes the calls again with the recorded arguments. It changes nothing in the script,
 * so one script serves repeated runs.
 */
#include "bench/replay.h"

namespace nx640bench {

using unittree::HostCall;
using unittree::HostOp;

HostCallScript::HostCallScript(const std::vector<HostCall>& calls) {
    steps_.reserve(calls.size());
    for (const HostCall& call : calls) {
        Step step{};
        step.op = call.op;
        step.unit = call.unit;
        step.index = call.index;
        step.kind = call.kind;
        step.number = call.number;
        step.code = call.code;
        for (int i = 0; i < 3; ++i) step.messageValues[i] = call.messageValues[i];
        step.location = call.location;
        switch (call.op) {
            case HostOp::SetUnitData:
                // The pool's size before the append is where this call's data starts: with 5
                // values present, 3 new ones sit at 5 to 7. An offset stays right when the pool
                // reallocates; a pointer would not.
                step.offset = static_cast<uint32_t>(values_.size());
                // The step's number stays as recorded and Replay passes it as the count, so it
                // must not exceed the values kept here.
                values_.insert(values_.end(), call.values.begin(), call.values.end());
                break;
            case HostOp::SetCompiledData:
                step.offset = static_cast<uint32_t>(bytes_.size());
                bytes_.insert(bytes_.end(), call.bytes.begin(), call.bytes.end());
                break;
            case HostOp::ReportError:
            case HostOp::ReportWarning:
            case HostOp::ReportInfo:
                step.offset = static_cast<uint32_t>(texts_.size());
                // Texts lie in the pool end to end with no terminator between them, so the length
                // takes the place of the recorded number and goes out with the pointer.
                step.number = static_cast<uint32_t>(call.text.size());
                texts_.insert(texts_.end(), call.text.begin(), call.text.end());
                break;
            default:
                break;
        }
        steps_.push_back(step);
    }
    // Pools that stay empty still hand out a valid pointer.
    values_.push_back(0);
    bytes_.push_back(0);
    texts_.push_back(0);
}

// Returns 0 only if every status and every result was 0, since all are ORed together: a status of
// 1 and a later 4 give 5. Steps name units by id, so the tree must hold the units of the recorded
// run.
int32_t HostCallScript::Replay(IPhUnitTree* tree, IPhMessageLog* log) const {
    int32_t seen = 0;
    for (const Step& step : steps_) {
        // Reset for each step, so that a call which leaves it alone does not carry over the
        // previous status.
        int32_t status = 0;
        HRESULT result = 0;
        switch (step.op) {
            case HostOp::GetParameterValue: {
                // Here and in the other reading calls the answers land in locals and are dropped;
                // only status and result are kept.
                const uint8_t* data = nullptr;
                uint8_t length = 0;
                result = tree->GetParameterValue(step.unit, step.index, &data, &length, step.kind,
                                                 &status);
                break;
            }
            case HostOp::GetFirstChild: {
                UnitId child = 0;
                result = tree->GetFirstChild(step.unit, &child, &status);
                break;
            }
            case HostOp::GetUnitStatus: {
                uint16_t word = 0;
                result = tree->GetUnitStatus(step.unit, step.kind, &word, &status);
                break;
            }
            case HostOp::GetUnitLocation: {
                UnitLocation location{};
                result = tree->GetUnitLocation(step.unit, &location, &status);
                break;
            }
            case HostOp::GetNextSibling: {
                UnitId next = 0;
                result = tree->GetNextSibling(step.unit, &next, &status);
                break;
            }
            case HostOp::GetChildCount: {
                uint32_t count = 0;
                result = tree->GetChildCount(step.unit, &count, &status);
                break;
            }
            case HostOp::GetDefinitionValue: {
                // Room and alignment for a pointer, as the plug-in gives.
                const uint8_t* value = nullptr;
                uint16_t length = 0;
                result = tree->GetDefinitionValue(step.unit, step.index, step.kind, &value, &length,
                                                  &status);
                break;
            }
            case HostOp::SetUnitData:
                result = tree->SetUnitData(step.unit, &values_[step.offset],
                                           static_cast<int32_t>(step.number), &status);
                break;
            case HostOp::SetCompiledData:
                result = tree->SetCompiledData(step.unit, &bytes_[step.offset],
                                               static_cast<int32_t>(step.number), &status);
                break;
            case HostOp::SetUnitStatus:
                result = tree->SetUnitStatus(step.unit, step.kind,
                                             static_cast<uint16_t>(step.number), &status);
                break;
            case HostOp::ReportError:
                // The length passes through 16 bits, so a text must be shorter than 65536
                // characters to arrive whole.
                result = log->ReportError(step.location, static_cast<uint16_t>(step.number),
                                          &texts_[step.offset], step.code, step.messageValues[0],
                                          step.messageValues[1], step.messageValues[2]);
                break;
            case HostOp::ReportWarning:
                result = log->ReportWarning(step.location, static_cast<uint16_t>(step.number),
                                            &texts_[step.offset], step.code, step.messageValues[0],
                                            step.messageValues[1], step.messageValues[2]);
                break;
            case HostOp::ReportInfo:
                result = log->ReportInfo(step.location, static_cast<uint16_t>(step.number),
                                         &texts_[step.offset], step.code, step.messageValues[0],
                                         step.messageValues[1], step.messageValues[2]);
                break;
        }
        seen |= status | result;
    }
    return seen;
}

}  // namespace nx640bench
