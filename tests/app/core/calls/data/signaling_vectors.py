#!/usr/bin/env python3
"""Known-answer vectors for the call signalling packets, computed with Python's hashlib and
the `cryptography` package's AES-256-CTR (or `openssl enc -aes-256-ctr` when it is missing),
independently of the program. Prints the fixtures pasted into signaling_crypto_test.cpp.

The call key is bytes (7 * i + 3) mod 256 for i in 0..255; the plaintext is the first record
a side sends: the sequence word 0x40000001, the type 0x7F, the length and the message.
"""
import hashlib
import subprocess

KEY = bytes((7 * i + 3) % 256 for i in range(256))
MESSAGE = b'{"@type":"candidate","sdpMid":"0","candidate":"candidate:1 1 udp 2122260223 10.0.0.2 51000 typ host"}'
PLAINTEXT = bytes.fromhex("40000001") + b"\x7f" + len(MESSAGE).to_bytes(4, "big") + MESSAGE


def aes_ctr(key, iv, data):
    try:
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
        encryptor = Cipher(algorithms.AES(key), modes.CTR(iv)).encryptor()
        return encryptor.update(data) + encryptor.finalize()
    except ImportError:
        return subprocess.run(["openssl", "enc", "-aes-256-ctr", "-K", key.hex(), "-iv", iv.hex(), "-nopad"],
                              input=data, capture_output=True, check=True).stdout


def packet(x, plaintext):
    msg_key = hashlib.sha256(KEY[88 + x:120 + x] + plaintext).digest()[8:24]
    a = hashlib.sha256(msg_key + KEY[x:x + 36]).digest()
    b = hashlib.sha256(KEY[x + 40:x + 76] + msg_key).digest()
    aes_key = a[0:8] + b[8:24] + a[24:32]
    iv = b[0:4] + a[8:16] + b[24:28]
    return msg_key + aes_ctr(aes_key, iv, plaintext)


def c_string(data, indent="    "):
    text = data.hex()
    lines = [text[i:i + 96] for i in range(0, len(text), 96)]
    return "\n".join(indent + '"' + line + '"' for line in lines)


if __name__ == "__main__":
    for x in (128, 136):
        print(f"// x = {x}")
        print(c_string(packet(x, PLAINTEXT)))
