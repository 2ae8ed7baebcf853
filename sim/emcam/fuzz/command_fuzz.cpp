// The EM camera's command interpreter and script model over arbitrary
// commands, as the firmware takes them from its command area: every command
// is answered without a fault, and a downloaded script runs a bounded while.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/emcam/commands.h"
#include "sim/emcam/script_model.h"

namespace {

using namespace orva::sim::emcam;

class Transfer final : public TransferControl {
public:
    std::uint8_t ClaimTransfer(std::uint8_t& first) override {
        first = 0;
        return 0;
    }
    void StopTransfer() override {}
    bool SetGeometry(std::uint32_t, std::uint32_t, bool) override { return true; }
    void LoadScript(std::span<const std::uint8_t> operations) override {
        script = DecodeScript(operations);
    }
    void StartScript() override { started = true; }
    void StopScript(std::uint16_t) override {}
    void SetPadding(std::uint16_t) override {}

    std::vector<ScriptOp> script;
    bool started = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const EmCameraDescription description = [] {
        EmCameraDescription d;
        d.serialSize = 16;
        d.parallelSize = 8;
        d.prescan = 2;
        d.premask = 1;
        return d;
    }();
    Transfer transfer;
    CommandInterpreter interpreter(description, transfer);
    const std::span<const std::uint8_t> input(data, size);
    const CommandResult result =
        interpreter.Execute(input.first(std::min<std::size_t>(size, 4096)));
    if (result.reply.size() > kReplyBytesMax)
        __builtin_trap();  // a reply always fits the reply area
    if (!transfer.script.empty()) {
        ScriptMachine machine;
        machine.Load(transfer.script);
        machine.Start(CcdGeometry{16, 8, 2, 1, 1, 1}, 3, 10);
        for (int i = 0; i < 64 && machine.Running(); ++i) {
            std::uint64_t units = 0;
            machine.Run(units);
            if (machine.Pixels().size() > (std::size_t{1} << 22)) break;
        }
    }
    return 0;
}
