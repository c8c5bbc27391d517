// CP437 to UTF-8 by table, standard input to standard output: what a door's
// UTF-8 caller costs at the least, the anchor of the UTF-8 row of
// bench/measure_door.py, which builds it (cc -O2).
#include <unistd.h>

// The UTF-8 forms of bytes 128-255; the bytes below stay as they are.
static const char* const kTopHalf[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

int main(void) {
  static unsigned char in[1 << 16];
  static char out[3 << 16];
  ssize_t n;
  while ((n = read(0, in, sizeof in)) > 0) {
    char* to = out;
    for (ssize_t i = 0; i < n; ++i) {
      if (in[i] < 128) {
        *to++ = (char)in[i];
      } else {
        for (const char* form = kTopHalf[in[i] - 128]; *form; ++form) *to++ = *form;
      }
    }
    for (const char* at = out; at < to;) {
      const ssize_t written = write(1, at, (size_t)(to - at));
      if (written <= 0) return 1;
      at += written;
    }
  }
  return n < 0;
}
