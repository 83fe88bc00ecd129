// The one script the page carries as it is: it unpacks the others. The viewer's module and the
// page script travel as one DEFLATE stream in base 85 (#docview-code), the WebAssembly as another
// (#docview-wasm); both are unpacked here, synchronously, so that the first screen is drawn while
// the page still loads. The unpacked code runs as an inline script whose hash the page's
// Content-Security-Policy names.
"use strict";
(() => {
  // DEFLATE's tables: the length and distance bases and their extra bits, and the order in
  // which a dynamic block gives its code-length code.
  const LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
    67, 83, 99, 115, 131, 163, 195, 227, 258];
  const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4,
    5, 5, 5, 5, 0];
  const DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385,
    513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577];
  const DISTANCE_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10,
    10, 11, 11, 12, 12, 13, 13];
  const CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
  const MAX_BITS = 15;
  // A lookup of this many bits answers most codes at once; longer ones are walked bit by bit.
  const FAST_BITS = 9;

  class Damaged extends Error {}

  // A canonical Huffman code from its code lengths: counts and symbols in code order, for the
  // walk, and a table indexed by the next FAST_BITS input bits (length << 16 | symbol, or 0).
  function huffman(lengths) {
    const counts = new Uint16Array(MAX_BITS + 1), next = new Uint16Array(MAX_BITS + 2);
    for (const length of lengths) counts[length]++;
    counts[0] = 0;
    for (let i = 1; i <= MAX_BITS; i++) next[i + 1] = next[i] + counts[i];
    const symbols = new Uint16Array(lengths.length);
    const fast = new Uint32Array(1 << FAST_BITS);
    let code = 0;
    const codeOf = new Uint16Array(MAX_BITS + 1);
    for (let i = 1; i <= MAX_BITS; i++) { code = (code + counts[i - 1]) << 1; codeOf[i] = code; }
    lengths.forEach((length, symbol) => {
      if (!length) return;
      symbols[next[length]++] = symbol;
      if (length > FAST_BITS) return;
      // The input arrives least significant bit first, so the table is indexed reversed.
      let reversed = 0;
      for (let c = codeOf[length]++, i = 0; i < length; i++, c >>= 1) reversed = reversed << 1 | (c & 1);
      for (let i = reversed; i < fast.length; i += 1 << length) fast[i] = length << 16 | symbol;
    });
    return { counts, symbols, fast };
  }

  function inflate(input) {
    let out = new Uint8Array(input.length * 4), size = 0;
    let at = 0, held = 0, heldBits = 0;
    const need = (n) => {
      while (heldBits < n) {
        if (at >= input.length) {
          if (heldBits > 0 && n === FAST_BITS) return false;  // the end is near: walk instead
          throw new Damaged("the data ends early");
        }
        held |= input[at++] << heldBits;
        heldBits += 8;
      }
      return true;
    };
    const bits = (n) => {
      need(n);
      const value = held & ((1 << n) - 1);
      held >>>= n;
      heldBits -= n;
      return value;
    };
    const room = (n) => {
      if (size + n <= out.length) return;
      const bigger = new Uint8Array(Math.max(out.length * 2, size + n));
      bigger.set(out.subarray(0, size));
      out = bigger;
    };
    const decode = (code) => {
      if (need(FAST_BITS)) {
        const entry = code.fast[held & ((1 << FAST_BITS) - 1)];
        if (entry) {
          held >>>= entry >>> 16;
          heldBits -= entry >>> 16;
          return entry & 0xFFFF;
        }
      }
      let value = 0, first = 0, index = 0;
      for (let length = 1; length <= MAX_BITS; length++) {
        value |= bits(1);
        const count = code.counts[length];
        if (value - first < count) return code.symbols[index + value - first];
        index += count;
        first = (first + count) << 1;
        value <<= 1;
      }
      throw new Damaged("no such code");
    };
    const fixedLiterals = huffman(Array.from({ length: 288 }, (_, i) =>
      (i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8)));
    const fixedDistances = huffman(new Array(30).fill(5));

    for (let last = 0; !last;) {
      last = bits(1);
      const type = bits(2);
      if (type === 0) {
        held = 0;
        heldBits = 0;
        if (at + 4 > input.length) throw new Damaged("the data ends early");
        const length = input[at] | input[at + 1] << 8;
        if ((length ^ (input[at + 2] | input[at + 3] << 8)) !== 0xFFFF) throw new Damaged("bad block");
        at += 4;
        if (at + length > input.length) throw new Damaged("the data ends early");
        room(length);
        out.set(input.subarray(at, at + length), size);
        size += length;
        at += length;
        continue;
      }
      let literals = fixedLiterals, distances = fixedDistances;
      if (type === 2) {
        const literalCount = bits(5) + 257, distanceCount = bits(5) + 1, lengthCount = bits(4) + 4;
        const lengthLengths = new Array(19).fill(0);
        for (let i = 0; i < lengthCount; i++) lengthLengths[CODE_LENGTH_ORDER[i]] = bits(3);
        const lengthCode = huffman(lengthLengths);
        const lengths = [];
        while (lengths.length < literalCount + distanceCount) {
          const symbol = decode(lengthCode);
          if (symbol < 16) { lengths.push(symbol); continue; }
          if (symbol === 16 && !lengths.length) throw new Damaged("bad lengths");
          const [value, repeat] = symbol === 16 ? [lengths[lengths.length - 1], 3 + bits(2)]
            : symbol === 17 ? [0, 3 + bits(3)] : [0, 11 + bits(7)];
          for (let i = 0; i < repeat; i++) lengths.push(value);
        }
        if (lengths.length > literalCount + distanceCount) throw new Damaged("bad lengths");
        literals = huffman(lengths.slice(0, literalCount));
        distances = huffman(lengths.slice(literalCount));
      } else if (type !== 1) {
        throw new Damaged("bad block type");
      }
      for (;;) {
        let symbol = decode(literals);
        if (symbol < 256) {
          room(1);
          out[size++] = symbol;
          continue;
        }
        if (symbol === 256) break;
        symbol -= 257;
        if (symbol >= LENGTH_BASE.length) throw new Damaged("bad length");
        const length = LENGTH_BASE[symbol] + bits(LENGTH_EXTRA[symbol]);
        const d = decode(distances);
        if (d >= DISTANCE_BASE.length) throw new Damaged("bad distance");
        const distance = DISTANCE_BASE[d] + bits(DISTANCE_EXTRA[d]);
        if (distance > size) throw new Damaged("bad distance");
        room(length);
        for (let i = 0; i < length; i++, size++) out[size] = out[size - distance];
      }
    }
    return out.subarray(0, size);
  }

  function base64Bytes(text) {
    const raw = atob(text.replace(/\s+/g, ""));
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // The page's parts are in base 85 (assemble.py): five digits for four bytes, most
  // significant first, the last group short by the bytes it lacks.
  const DIGITS = /*docview-digits*/;
  const digitValue = new Int8Array(128).fill(-1);
  [...DIGITS].forEach((c, i) => { digitValue[c.charCodeAt(0)] = i; });
  function base85Bytes(text) {
    const digits = text.replace(/\s+/g, "");
    const whole = Math.floor(digits.length / 5), rest = digits.length % 5;
    if (rest === 1) throw new Damaged("the data ends in the middle of a group");
    const out = new Uint8Array(whole * 4 + Math.max(0, rest - 1));
    for (let g = 0; g * 5 < digits.length; g++) {
      let value = 0;
      for (let k = 0; k < 5; k++) {
        const c = g * 5 + k < digits.length ? digitValue[digits.charCodeAt(g * 5 + k)] : 84;
        if (c < 0) throw new Damaged("a character that is no digit of the data");
        value = value * 85 + c;
      }
      if (value > 0xFFFFFFFF) throw new Damaged("a group out of range");
      for (let k = 0; k < 4 && g * 4 + k < out.length; k++) out[g * 4 + k] = value >>> (24 - 8 * k) & 0xFF;
    }
    return out;
  }

  // The bytes a carried part holds; throws when it is damaged.
  const unpack = (id) => inflate(base85Bytes(document.getElementById(id).textContent));
  window.docviewLoader = { unpack, inflate, base64Bytes };

  try {
    const code = document.createElement("script");
    code.textContent = new TextDecoder().decode(unpack("docview-code"));
    document.currentScript.after(code);
  } catch (e) {
    window.docviewLoader.error = e;
    document.getElementById("error").textContent = "This file is damaged: part of it cannot be " +
      `read. (docview: the page's code cannot be unpacked: ${e.message})`;
  }
})();
