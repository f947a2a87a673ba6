// Base64 (RFC 4648 alphabet, '=' padding) over caller buffers.
#pragma once

// Room for the encoded text of n bytes, with a CR LF after every full line of
// 72 characters whether or not line breaks are asked for.
unsigned long EstimateBas64EncodedDataSize(unsigned long n);
// Room for the bytes decoded from n characters.
unsigned long EstimateBas64DecodedDataSize(unsigned long n);

// Encodes n bytes into out. False when *outLen is below the estimate above;
// else *outLen receives the characters written (no NUL is appended).
bool Base64EncodeData(void const* data, unsigned long n, char* out, unsigned long* outLen,
                      signed char lineBreaks);

// Decodes n characters into out, leniently: '=' ends the text, a NUL counts as
// the digit 0, other characters outside the alphabet are skipped, and a partial
// byte at the end is dropped. The *outLen bytes of out are filled with '.'
// first; false when *outLen is below the estimate above, else *outLen receives
// the bytes written.
bool Base64DecodeData(void const* text, unsigned long n, void* out, unsigned long* outLen);
