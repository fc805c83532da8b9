#include "tests/subunit_fixture.h"

#include "tests/support/plugin_fixture.h"
#include "tools/unittree/message_catalog.h"

namespace subunittest {

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

int MessageNumber(const std::string& text) {
    const std::optional<int> number = unittree::MessageNumber(text);
    return number && *number < unittree::kOtherNumber ? *number : -1;
}

void SubUnitTest::SetUp() {
    plugIn = new CPhNX640RK();
    plugIn->AddRef();
    ASSERT_TRUE(plugIn->IsComplete());
    ASSERT_EQ(plugIn->AttachHost(host.host()), S_OK);
    host.ClearLog();
}

void SubUnitTest::TearDown() {
    if (plugIn != nullptr) plugIn->Release();
}

std::vector<UnitRef> SubUnitTest::AddRun(uint32_t count) {
    tree.Reserve(count + 2);
    UnitRef module = tree.AddRoot("M");
    UnitRef channel = module.Child("C");
    std::vector<UnitRef> run;
    for (uint32_t i = 1; i <= count; ++i) run.push_back(channel.Child(std::to_string(i)));
    return run;
}

std::string SubUnitTest::Steps(std::initializer_list<HostOp> only) const {
    std::string steps;
    for (const unittree::HostCall& call : host.calls()) {
        bool wanted = only.size() == 0;
        for (HostOp op : only) wanted = wanted || op == call.op;
        if (!wanted) continue;
        const std::string unit = tree.NameOf(call.unit);
        std::string token;
        switch (call.op) {
            case HostOp::GetUnitStatus:
                token = (call.kind == 0 ? "R" : call.kind == 1 ? "K" : "?") + unit;
                break;
            case HostOp::SetUnitStatus:
                token = call.kind == 1 && call.number == 2
                            ? "M" + unit
                            : "S" + unit + ":" + std::to_string(call.kind) + ":" +
                                  std::to_string(call.number);
                break;
            case HostOp::GetNextSibling:
                token = "N" + unit;
                break;
            case HostOp::GetUnitLocation:
                token = "L" + unit;
                break;
            case HostOp::GetParameterValue:
                token = "P" + unit + "." + std::to_string(call.index);
                break;
            case HostOp::GetDefinitionValue:
                token = "D" + unit + "." + std::to_string(call.index);
                break;
            case HostOp::SetCompiledData:
                token = "W" + unit;
                break;
            case HostOp::GetChildCount:
                token = "C" + unit;
                break;
            case HostOp::GetFirstChild:
                token = "F" + unit;
                break;
            case HostOp::SetUnitData:
                token = "U" + unit;
                break;
            case HostOp::ReportError:
                token = "E" + std::to_string(MessageNumber(call.text));
                break;
            case HostOp::ReportWarning:
            case HostOp::ReportInfo:
                token = "I" + std::to_string(MessageNumber(call.text));
                break;
        }
        if (call.status != 0) token += "!" + std::to_string(call.status);
        if (call.result != 0) token += "=" + std::to_string(call.result);
        steps += (steps.empty() ? "" : " ") + token;
    }
    return steps;
}

std::vector<std::string> SubUnitTest::Messages() const {
    std::vector<std::string> messages;
    for (const unittree::LoggedMessage& message : host.messages()) {
        messages.push_back(std::to_string(MessageNumber(message.text)) + "@" +
                           tree.NameOf(message.unit));
    }
    return messages;
}

std::vector<Bytes> SubUnitTest::Writes() const {
    std::vector<Bytes> writes;
    for (const unittree::HostCall& call : host.calls()) {
        if (call.op == HostOp::SetCompiledData) writes.push_back(call.bytes);
    }
    return writes;
}

Fault SubUnitTest::FaultOn(HostOp op, const std::string& unit, uint32_t nth, int32_t status,
                           int32_t result) const {
    Fault fault;
    fault.op = op;
    fault.unit = unit.empty() ? 0 : tree.Find(unit);
    fault.nth = nth;
    fault.status = status;
    fault.result = result;
    return fault;
}

void SubUnitTest::AddFaults(const std::vector<FaultPlan>& faults) {
    for (const FaultPlan& plan : faults) {
        Fault fault = FaultOn(plan.op, plan.unit, plan.nth, plan.status, plan.result);
        fault.withEffect = plan.withEffect;
        fault.deliverNull = plan.deliverNull;
        host.AddFault(fault);
    }
}

void SubUnitTest::StartOver() {
    tree = unittree::UnitTree();
    host.ClearLog();
    host.ClearFaults();
}

}  // namespace subunittest
