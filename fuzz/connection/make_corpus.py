#!/usr/bin/env python3
"""Writes the seed corpus: streams a machine sends during one poll, encoded with
protoc from the device schema and framed as the machine frames them (type byte,
varint length prefix, payload, zeros to whole 64-byte reports)."""
import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
SCHEMA_DIR = HERE.parent.parent / "src" / "device"

CURRENT_STATE, ACTION, PCR_PROTOCOL, MACHINE_SETTINGS = 1, 2, 3, 5


def encode(message_type, text):
    return subprocess.run(["protoc", f"--encode={message_type}", f"--proto_path={SCHEMA_DIR}", "Pcr.proto"],
                          input=text.encode(), capture_output=True, check=True).stdout


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def length_prefix(size):
    # A payload behind a k-byte prefix is announced as its size + k - 1.
    prefix = varint(size)
    length = 1
    while len(prefix) != length:
        length = len(prefix)
        prefix = varint(size + length - 1)
    return prefix


def message(code, payload):
    return bytes([code]) + length_prefix(len(payload)) + payload


def framed(code, payload):
    data = message(code, payload)
    return data + bytes((64 - len(data) % 64) % 64)


def state(step, cycle, elapsed, step_elapsed, block, lid, status="RUNNING", error="NO_ERROR"):
    return encode("PCRState", f"step: {step} cycle: {cycle} timeInSec: {elapsed} stepTimeInSec: {step_elapsed} "
                              f"blockTemp: {block} lidTemp: {lid} probeTemp: {block - 0.4} powerVoltage: 12.1 "
                              f"status: {status} error: {error}")


def pcr_protocol(name):
    steps = [("HOLD", 95, 180), ("HOLD", 95, 30), ("HOLD", 55, 30), ("HOLD", 72, 45), ("CYCLE", 2, 30),
             ("HOLD", 72, 300), ("HOLD", 20, 30)]
    text = f'protocolName: "{name}" lidTemp: 105 '
    text += " ".join(f'steps {{ stepName: "" target: {t} time: {s} type: {k} }}' for k, t, s in steps)
    return encode("PCRProtocol", text)


def settings(name, major, minor):
    return encode("MachineSettings",
                  f'machineName: "{name}" firmwareMajorVersion: {major} firmwareMinorVersion: {minor}')


seeds = {
    "state-running": framed(CURRENT_STATE, state(3, 4, 812, 12, 55.2, 104.8)),
    "two-states": framed(CURRENT_STATE, state(2, 1, 200, 3, 94.6, 105.0))
    + framed(CURRENT_STATE, state(3, 1, 201, 0, 93.1, 105.1)),
    "state-finished-fault": framed(CURRENT_STATE, state(7, 30, 5400, 30, 20.1, 35.0, "FINISHED", "SLOW_LID_HEATER")),
    "settings-answer": framed(MACHINE_SETTINGS, settings("Bench A", 1, 10)),
    "program-answer": framed(PCR_PROTOCOL, pcr_protocol("Taq 30 cycles")),
    "long-program-answer": framed(PCR_PROTOCOL, pcr_protocol("Colony screen, touchdown, long extension " * 2)),
    "attach-burst": framed(MACHINE_SETTINGS, settings("Bench B", 0, 9))
    + framed(PCR_PROTOCOL, pcr_protocol("New Protocol"))
    + framed(CURRENT_STATE, state(0, 0, 0, 0, 22.5, 23.0, "START_UP")),
    "action-then-state": framed(ACTION, encode("Action", "type: SET_STATE status: PAUSED"))
    + framed(CURRENT_STATE, state(4, 2, 300, 20, 72.0, 105.0, "PAUSED")),
}

corpus = HERE / "corpus"
corpus.mkdir(exist_ok=True)
for name, data in seeds.items():
    (corpus / name).write_bytes(data)
