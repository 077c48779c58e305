/*
 * Implements LectorContinuo, a cursor over the text (texto_ with posicion_) that callers drive
 * token by token. Its parts are structural steps (siguiente_elemento, siguiente_nombre,
 * leer_dos_puntos, cerrar_lista, cerrar_objeto, terminar), scalar readers (leer_cadena,
 * leer_numero, leer_literal), typed readers that refuse with a description of what they found, and
 * skippers that check a value's syntax without building it. Errors come from error(), which
 * reports posicion_ bytes consumed, or from error_al_mirar(), which points at the byte at
 * posicion_. Nesting depth is a countdown in presupuesto_. String scans jump over plain bytes with
 * detalle::buscar_especial, and number reads record a FormaDelNumero to classify the result.
 */
#include "comun/json/lector_continuo.hpp"

#include <charconv>
#include <limits>
#include <system_error>
#include <vector>

#include "comun/json/busqueda.hpp"
#include "comun/json/descripcion.hpp"
#include "comun/utf8.hpp"

namespace comun::json {

namespace {

bool es_digito(char c) {
    return c >= '0' && c <= '9';
}

// High halves of a UTF-16 surrogate pair; 0xDC00 to 0xDFFF are the low halves.
bool es_sustituto_inicial(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool es_sustituto_final(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// What the scan of a number learned besides its extent: enough to tell, when the conversion
// overflows or underflows, which of the two happened.
struct FormaDelNumero {
    // Set by a leading '-'; it also picks the sign of the zero returned when a value underflows or
    // has no non-zero digit.
    bool negativo = false;
    bool entero = true;           // no fraction and no exponent
    bool digito_no_cero = false;  // some digit of the significand is not 0
    std::uint64_t mantisa = 0;    // the integer digits, while they fit in 64 bits
    // Once set, mantisa stops changing and the number is read as a double through from_chars.
    bool mantisa_desbordada = false;
    long long cifras_enteras = 0;   // integer digits from the first non-zero one
    long long ceros_decimales = 0;  // fraction zeros before the first non-zero digit
    // The signed value written after 'e' or 'E', 0 when there is none; it is added to the digit
    // counts to estimate the decimal magnitude.
    long long exponente = 0;
};

}  // namespace

// For example uint64 5 gives "integer `5`", int64 -1 gives "integer `-1`", and a double gives
// "floating point `…`" through decimal_mas_corto.
std::string describir_numero(const Numero& numero) {
    if (const auto* natural = std::get_if<std::uint64_t>(&numero)) {
        return describir_natural(*natural);
    }
    if (const auto* entero = std::get_if<std::int64_t>(&numero)) {
        return describir_entero(*entero);
    }
    return describir_flotante(std::get<double>(numero));
}

ErrorDeLectura LectorContinuo::error(std::string_view mensaje) const {
    // Reports posicion_ bytes consumed, so the column lands on the last byte already taken, for
    // example the byte that broke a literal.
    return error_tras(texto_, posicion_, mensaje);
}

ErrorDeLectura LectorContinuo::error_al_mirar(std::string_view mensaje) const {
    // One byte more than error(), so the column lands on the byte at posicion_, the one a caller
    // has looked at but not taken.
    return error_tras(texto_, posicion_ + 1, mensaje);
}

Resultado<void> LectorContinuo::entrar() {
    // presupuesto_ counts the levels still allowed. The level that would bring it to zero is
    // refused, and the count is restored at once, so the failed level needs no matching salir.
    if (--presupuesto_ == 0) {
        ++presupuesto_;
        return std::unexpected(error_al_mirar(mensaje::DEMASIADA_PROFUNDIDAD));
    }
    return {};
}

Resultado<void> LectorContinuo::leer_literal(std::string_view resto) {
    // Each byte is taken before it is compared, so a mismatch reports the wrong byte itself. For
    // "nul" at the end of the text, the missing 'l' gives "EOF while parsing a value".
    for (const char esperado : resto) {
        if (posicion_ >= texto_.size()) {
            return std::unexpected(error(mensaje::FIN_EN_VALOR));
        }
        if (texto_[posicion_++] != esperado) {
            return std::unexpected(error(mensaje::SE_ESPERABA_LITERAL));
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------- strings

namespace {

// Reads the four hex digits of a \u escape; the reader stands after the 'u'.
Resultado<std::uint32_t> leer_cuatro_hex(std::string_view texto, std::size_t& posicion) {
    // With fewer than four bytes left, the reader jumps to the end and reports an unfinished
    // string, even when the bytes that are there are not hex. This assumes posicion is not past
    // the end.
    if (texto.size() - posicion < 4) {
        posicion = texto.size();
        return std::unexpected(error_tras(texto, posicion, mensaje::FIN_EN_CADENA));
    }
    std::uint32_t valor = 0;
    for (int i = 0; i < 4; ++i) {
        const int cifra = valor_hex(texto[posicion++]);
        // valor_hex gives a negative number for a non-hex byte; posicion is already past that
        // byte, so the error column points at it.
        if (cifra < 0) {
            return std::unexpected(error_tras(texto, posicion, mensaje::ESCAPE_INVALIDO));
        }
        // Four digits fold into one value: "00e9" gives 0xE9.
        valor = valor * 16 + static_cast<std::uint32_t>(cifra);
    }
    return valor;
}

// Decodes a \u escape (and the trailing half of a surrogate pair) into `salida`.
Resultado<void> decodificar_u(std::string_view texto, std::size_t& posicion, std::string& salida) {
    const auto falla = [&](std::string_view m) {
        return std::unexpected(error_tras(texto, posicion, m));
    };
    const auto primero = leer_cuatro_hex(texto, posicion);
    if (!primero) {
        return std::unexpected(primero.error());
    }
    // A low half with no high half before it is refused.
    if (es_sustituto_final(*primero)) {
        return falla(mensaje::SUSTITUTO_SOLITARIO);
    }
    if (!es_sustituto_inicial(*primero)) {
        anadir_utf8(salida, *primero);
        return {};
    }
    for (const char esperado : {'\\', 'u'}) {
        if (posicion >= texto.size()) {
            return falla(mensaje::FIN_EN_CADENA);
        }
        if (texto[posicion++] != esperado) {
            return falla(mensaje::ESCAPE_HEX_INCOMPLETO);
        }
    }
    const auto segundo = leer_cuatro_hex(texto, posicion);
    if (!segundo) {
        return std::unexpected(segundo.error());
    }
    if (!es_sustituto_final(*segundo)) {
        return falla(mensaje::SUSTITUTO_SOLITARIO);
    }
    anadir_utf8(salida, 0x10000 + (((*primero - 0xD800) << 10) | (*segundo - 0xDC00)));
    return {};
}

// Decodes the escape whose backslash was just taken into `salida`.
Resultado<void> decodificar_escape(std::string_view texto, std::size_t& posicion,
                                   std::string& salida) {
    if (posicion >= texto.size()) {
        return std::unexpected(error_tras(texto, posicion, mensaje::FIN_EN_CADENA));
    }
    // The letter is taken before the switch, so an unknown escape such as \x is reported at the
    // 'x'.
    switch (texto[posicion++]) {
        case '"':
            salida.push_back('"');
            break;
        case '\\':
            salida.push_back('\\');
            break;
        case '/':
            salida.push_back('/');
            break;
        case 'b':
            salida.push_back('\b');
            break;
        case 'f':
            salida.push_back('\f');
            break;
        case 'n':
            salida.push_back('\n');
            break;
        case 'r':
            salida.push_back('\r');
            break;
        case 't':
            salida.push_back('\t');
            break;
        case 'u':
            return decodificar_u(texto, posicion, salida);
        default:
            return std::unexpected(error_tras(texto, posicion, mensaje::ESCAPE_INVALIDO));
    }
    return {};
}

// Checks the escape whose backslash was just taken, without decoding it.
Resultado<void> saltar_escape(std::string_view texto, std::size_t& posicion) {
    if (posicion >= texto.size()) {
        return std::unexpected(error_tras(texto, posicion, mensaje::FIN_EN_CADENA));
    }
    switch (texto[posicion++]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return {};
        case 'u': {
            const auto valor = leer_cuatro_hex(texto, posicion);
            if (!valor) {
                return std::unexpected(valor.error());
            }
            return {};
        }
        default:
            return std::unexpected(error_tras(texto, posicion, mensaje::ESCAPE_INVALIDO));
    }
}

}  // namespace

// Expects the opening quote to be taken already and leaves posicion_ after the closing quote.
// Plain bytes are not copied one by one: `tramo` stays on the first uncopied byte, and runs are
// appended only at an escape or at the end. Multi-byte UTF-8 characters are validated and left
// inside the run.
Resultado<std::string> LectorContinuo::leer_cadena() {
    const char* const base = texto_.data();
    const char* const fin = base + texto_.size();
    std::string salida;
    std::size_t tramo = posicion_;  // start of the bytes not yet copied
    for (;;) {
        // The <true> form also stops at every byte of 0x80 or above, so each multi-byte character
        // is checked by secuencia_utf8.
        const char* p = detalle::buscar_especial<true>(base + posicion_, fin);
        posicion_ = static_cast<std::size_t>(p - base);
        // posicion_ is already at the end here, so an unclosed string is reported after its last
        // byte.
        if (p == fin) {
            return std::unexpected(error(mensaje::FIN_EN_CADENA));
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++posicion_;
            // salida stays empty until an escape is decoded, since each escape appends at least
            // one byte.
            if (salida.empty()) {
                // No escape: the one copy of the body.
                return std::string(base + tramo, p);
            }
            salida.append(base + tramo, p);
            return salida;
        }
        if (c == '\\') {
            salida.append(base + tramo, p);
            ++posicion_;
            // posicion_ is past the backslash; the decoder appends the decoded bytes and moves
            // posicion_ past the escape. Only then does the next run start.
            if (auto escape = decodificar_escape(texto_, posicion_, salida); !escape) {
                return std::unexpected(escape.error());
            }
            tramo = posicion_;
        } else if (c < 0x20) {
            // Raw bytes below 0x20 must be escaped inside a string. Taking the byte first puts the
            // error column on it.
            ++posicion_;
            return std::unexpected(error(mensaje::CARACTER_DE_CONTROL));
        } else {
            // secuencia_utf8 gives 0 for a byte that does not start a well-formed character; the
            // byte is taken so the error column points at it.
            const std::size_t largo = secuencia_utf8(texto_.substr(posicion_));
            if (largo == 0) {
                ++posicion_;
                return std::unexpected(error(mensaje::UTF8_INVALIDO));
            }
            posicion_ += largo;
        }
    }
}

// Like leer_cadena, but nothing is copied or decoded. The <false> scan does not stop at bytes of
// 0x80 or above, so UTF-8 is not validated while skipping.
Resultado<void> LectorContinuo::saltar_cadena() {
    const char* const base = texto_.data();
    const char* const fin = base + texto_.size();
    for (;;) {
        const char* p = detalle::buscar_especial<false>(base + posicion_, fin);
        posicion_ = static_cast<std::size_t>(p - base);
        if (p == fin) {
            return std::unexpected(error(mensaje::FIN_EN_CADENA));
        }
        ++posicion_;
        if (*p == '"') {
            return {};
        }
        // The scan only stops at a quote, a backslash or a control, so a byte that is neither of
        // the first two is a control.
        if (*p != '\\') {
            return std::unexpected(error(mensaje::CARACTER_DE_CONTROL));
        }
        if (auto escape = saltar_escape(texto_, posicion_); !escape) {
            return escape;
        }
    }
}

// ---------------------------------------------------------------------------------- numbers

namespace {

// Integer digits go on as a double once they pass 64 bits.
bool desbordaria(std::uint64_t mantisa, int cifra) {
    // True when mantisa * 10 + cifra would pass 2^64 - 1. That maximum is 18446744073709551615, so
    // a mantisa of 1844674407370955161 still takes a 5 but not a 6.
    constexpr auto maximo = std::numeric_limits<std::uint64_t>::max();
    return mantisa > maximo / 10 ||
           (mantisa == maximo / 10 && static_cast<std::uint64_t>(cifra) > maximo % 10);
}

}  // namespace

// Expects posicion_ at a '-' or a digit, which its callers check. First it scans the JSON number
// grammar, filling FormaDelNumero as it goes. Then it returns uint64 for a non-negative integer,
// int64 or a double for a negative one, and signed zero for an all-zero significand. Any other
// value is converted by from_chars over the whole span.
Resultado<Numero> LectorContinuo::leer_numero() {
    const std::size_t inicio = posicion_;
    const auto hay = [&] { return posicion_ < texto_.size(); };
    const auto actual = [&] { return hay() ? texto_[posicion_] : '\0'; };
    const auto falla = [&](ErrorDeLectura e) { return std::unexpected(std::move(e)); };

    FormaDelNumero forma;
    if (actual() == '-') {
        forma.negativo = true;
        ++posicion_;
    }
    // A '-' at the very end of the text is an unfinished value, not an invalid number.
    if (!hay()) {
        return falla(error(mensaje::FIN_EN_VALOR));
    }
    const char primera = texto_[posicion_++];
    if (primera == '0') {
        // A leading zero may not be followed by more digits: in "012" the error points at the '1'.
        if (es_digito(actual())) {
            return falla(error_al_mirar(mensaje::NUMERO_INVALIDO));
        }
    } else if (primera >= '1' && primera <= '9') {
        forma.digito_no_cero = true;
        forma.mantisa = static_cast<std::uint64_t>(primera - '0');
        forma.cifras_enteras = 1;
        while (es_digito(actual())) {
            const int cifra = actual() - '0';
            // Once the digits pass 64 bits, the number stops being an integer. Later digits still
            // count in cifras_enteras, so the magnitude stays right. For example
            // 18446744073709551616 comes back as a double.
            if (!forma.mantisa_desbordada && desbordaria(forma.mantisa, cifra)) {
                forma.mantisa_desbordada = true;
                forma.entero = false;
            }
            if (!forma.mantisa_desbordada) {
                forma.mantisa = forma.mantisa * 10 + static_cast<std::uint64_t>(cifra);
            }
            ++forma.cifras_enteras;
            ++posicion_;
        }
    } else {
        // A byte after '-' that is not a digit, as in "-x", is taken and reported at itself.
        return falla(error(mensaje::NUMERO_INVALIDO));
    }

    if (actual() == '.') {
        forma.entero = false;
        ++posicion_;
        const std::size_t primera_decimal = posicion_;
        while (es_digito(actual())) {
            // Counts fraction zeros only while no non-zero digit has been seen anywhere. "0.00012"
            // gives 3, while "5.001" gives 0 because the 5 came first.
            if (actual() != '0') {
                forma.digito_no_cero = true;
            } else if (!forma.digito_no_cero) {
                ++forma.ceros_decimales;
            }
            ++posicion_;
        }
        // At least one digit must follow the point: "1." at the end gives EOF, "1.x" gives
        // "invalid number" at the 'x'.
        if (posicion_ == primera_decimal) {
            return falla(error_al_mirar(hay() ? mensaje::NUMERO_INVALIDO : mensaje::FIN_EN_VALOR));
        }
    }

    if (actual() == 'e' || actual() == 'E') {
        forma.entero = false;
        ++posicion_;
        bool exponente_negativo = false;
        if (actual() == '+' || actual() == '-') {
            exponente_negativo = actual() == '-';
            ++posicion_;
        }
        if (!hay()) {
            return falla(error(mensaje::FIN_EN_VALOR));
        }
        // A digit must follow 'e' and its optional sign; the byte is taken so the error points at
        // it.
        if (!es_digito(texto_[posicion_++])) {
            return falla(error(mensaje::NUMERO_INVALIDO));
        }
        long long exponente = texto_[posicion_ - 1] - '0';
        bool exponente_desbordado = false;
        while (es_digito(actual())) {
            ++posicion_;
            if (exponente_desbordado) {
                continue;
            }
            exponente = exponente * 10 + (texto_[posicion_ - 1] - '0');
            // Beyond 2^31 - 1, the exponent is past any double. With a positive exponent and a
            // non-zero digit this is an error at once. Otherwise the remaining exponent digits are
            // only passed over and the result is signed zero.
            if (exponente > std::numeric_limits<std::int32_t>::max()) {
                // Beyond any double: an error upwards, zero downwards or for a zero significand.
                if (forma.digito_no_cero && !exponente_negativo) {
                    return falla(error(mensaje::NUMERO_FUERA_DE_RANGO));
                }
                exponente_desbordado = true;
            }
        }
        if (exponente_desbordado) {
            // Returns before forma.exponente is set; the exponent digits have all been taken by
            // then.
            return Numero{forma.negativo ? -0.0 : 0.0};
        }
        forma.exponente = exponente_negativo ? -exponente : exponente;
    }

    // Integer path. Non-negative values, 0 included, are uint64. "-0" becomes -0.0. A negative
    // mantisa up to 2^63 fits int64, computed as -(m - 1) - 1 so that 2^63 itself never overflows:
    // it gives INT64_MIN. Larger magnitudes become a negative double.
    if (forma.entero) {
        if (!forma.negativo) {
            return Numero{forma.mantisa};
        }
        if (forma.mantisa == 0) {
            return Numero{-0.0};
        }
        constexpr auto limite = static_cast<std::uint64_t>(1) << 63;
        if (forma.mantisa <= limite) {
            return Numero{
                static_cast<std::int64_t>(-static_cast<std::int64_t>(forma.mantisa - 1) - 1)};
        }
        return Numero{-static_cast<double>(forma.mantisa)};
    }
    // No non-zero digit in the significand, as in "0.000e5" or "-0.0": the value is a signed zero
    // whatever the exponent, with no conversion.
    if (!forma.digito_no_cero) {
        return Numero{forma.negativo ? -0.0 : 0.0};
    }
    double valor = 0;
    // The span starts at `inicio`, so it includes any '-', and from_chars reads the sign along
    // with the digits.
    const auto [fin, ec] =
        std::from_chars(texto_.data() + inicio, texto_.data() + posicion_, valor);
    (void)fin;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one shows in the decimal magnitude.
        const long long magnitud =
            (forma.cifras_enteras > 0 ? forma.cifras_enteras : -forma.ceros_decimales) +
            forma.exponente;
        if (magnitud > 0) {
            return falla(error(mensaje::NUMERO_FUERA_DE_RANGO));
        }
        return Numero{forma.negativo ? -0.0 : 0.0};
    }
    if (ec != std::errc()) {
        return falla(error(mensaje::NUMERO_INVALIDO));
    }
    return Numero{valor};
}

namespace {

// Passes over a number whose first byte (a '-' or a digit) is at `posicion`; its value is not
// computed, so no size limit applies.
Resultado<void> saltar_numero(std::string_view texto, std::size_t& posicion) {
    const auto actual = [&] { return posicion < texto.size() ? texto[posicion] : '\0'; };
    const auto siguiente = [&] { return posicion < texto.size() ? texto[posicion++] : '\0'; };
    const auto falla = [&](std::size_t consumidos) {
        return std::unexpected(error_tras(texto, consumidos, mensaje::NUMERO_INVALIDO));
    };
    if (actual() == '-') {
        ++posicion;
    }
    const char primera = siguiente();
    if (primera == '0') {
        if (es_digito(actual())) {
            // Same leading-zero rule as leer_numero: in "012" the error points at the '1'.
            return falla(posicion + 1);
        }
    } else if (primera >= '1' && primera <= '9') {
        while (es_digito(actual())) {
            ++posicion;
        }
    } else {
        return falla(posicion);
    }
    if (actual() == '.') {
        ++posicion;
        if (!es_digito(actual())) {
            // In "1.x" the error points at the 'x', the byte right after the point.
            return falla(posicion + 1);
        }
        while (es_digito(actual())) {
            ++posicion;
        }
    }
    if (actual() == 'e' || actual() == 'E') {
        ++posicion;
        if (actual() == '+' || actual() == '-') {
            ++posicion;
        }
        // siguiente() takes the byte, so a non-digit after 'e' or its sign is reported at itself,
        // and the end of text at the end.
        if (!es_digito(siguiente())) {
            return falla(posicion);
        }
        while (es_digito(actual())) {
            ++posicion;
        }
    }
    return Resultado<void>{};
}

}  // namespace

// ------------------------------------------------------------------------------- structure

Resultado<std::optional<std::string>> LectorContinuo::siguiente_nombre(bool& primero) {
    // Returns an empty optional at '}', leaving it for cerrar_objeto; otherwise it returns the
    // next key, taking a comma first except for the first member. `primero` turns false once the
    // first member is reached. So "{}" ends at once, "{,…" is refused as a non-string key, and
    // "{"a":1,}" is refused as a trailing comma.
    auto c = mirar();
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_OBJETO));
    }
    if (*c == '}') {
        return std::optional<std::string>{};
    }
    if (*c == ',' && !primero) {
        tomar();
        c = mirar();
    } else if (primero) {
        primero = false;
    } else {
        return std::unexpected(error_al_mirar(mensaje::SE_ESPERABA_FIN_DE_OBJETO));
    }
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_VALOR));
    }
    if (*c == '"') {
        tomar();
        auto nombre = leer_cadena();
        if (!nombre) {
            return std::unexpected(std::move(nombre.error()));
        }
        return std::optional<std::string>{std::move(*nombre)};
    }
    // A '}' right after a comma is a trailing comma; any other non-quote byte is a key that is not
    // a string.
    return std::unexpected(
        error_al_mirar(*c == '}' ? mensaje::COMA_FINAL : mensaje::NOMBRE_NO_ES_CADENA));
}

Resultado<void> LectorContinuo::leer_dos_puntos() {
    const auto c = mirar();
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_OBJETO));
    }
    if (*c != ':') {
        return std::unexpected(error_al_mirar(mensaje::SE_ESPERABAN_DOS_PUNTOS));
    }
    tomar();
    return {};
}

// A '}' closes the object. A ',' here is reported as a trailing comma, and anything else as
// trailing characters, always at the byte looked at.
Resultado<void> LectorContinuo::cerrar_objeto() {
    const auto c = mirar();
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_OBJETO));
    }
    if (*c == '}') {
        tomar();
        return {};
    }
    return std::unexpected(
        error_al_mirar(*c == ',' ? mensaje::COMA_FINAL : mensaje::CARACTERES_DE_MAS));
}

// true leaves the reader at the next element, false means ']' is next and not taken. "[1,]" is
// refused as a trailing comma at the ']', and "[1 2]" as expected `,` or `]` at the '2'.
Resultado<bool> LectorContinuo::siguiente_elemento(bool& primero) {
    auto c = mirar();
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_LISTA));
    }
    if (*c == ']') {
        return false;
    }
    if (*c == ',' && !primero) {
        tomar();
        c = mirar();
    } else if (primero) {
        primero = false;
    } else {
        return std::unexpected(error_al_mirar(mensaje::SE_ESPERABA_FIN_DE_LISTA));
    }
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_VALOR));
    }
    if (*c == ']') {
        return std::unexpected(error_al_mirar(mensaje::COMA_FINAL));
    }
    return true;
}

// A ',' here is taken and the byte after it is looked at. If it is ']', the error is a trailing
// comma pointing at that ']'; otherwise it is trailing characters.
Resultado<void> LectorContinuo::cerrar_lista() {
    const auto c = mirar();
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_LISTA));
    }
    if (*c == ']') {
        tomar();
        return {};
    }
    if (*c == ',') {
        tomar();
        const auto d = mirar();
        return std::unexpected(
            error_al_mirar(d == ']' ? mensaje::COMA_FINAL : mensaje::CARACTERES_DE_MAS));
    }
    return std::unexpected(error_al_mirar(mensaje::CARACTERES_DE_MAS));
}

// Succeeds only when mirar finds no byte left.
Resultado<void> LectorContinuo::terminar() {
    if (mirar()) {
        return std::unexpected(error_al_mirar(mensaje::CARACTERES_DE_MAS));
    }
    return {};
}

// ----------------------------------------------------------------------------- typed values

ErrorDeLectura LectorContinuo::tipo_invalido(std::string_view esperado) {
    // At the end of text the '\0' falls to the default case and becomes "expected value".
    const char c = mirar().value_or('\0');
    std::string encontrado;
    switch (c) {
        case 'n':
        case 't':
        case 'f': {
            tomar();
            const std::string_view resto = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
            if (auto literal = leer_literal(resto); !literal) {
                return literal.error();
            }
            encontrado = c == 'n' ? std::string(DESCRIPCION_NULL) : describir_booleano(c == 't');
            break;
        }
        case '"': {
            tomar();
            auto texto = leer_cadena();
            if (!texto) {
                return texto.error();
            }
            encontrado = describir_texto(*texto);
            break;
        }
        case '[':
            encontrado = DESCRIPCION_SECUENCIA;
            break;
        case '{':
            encontrado = DESCRIPCION_MAPA;
            break;
        default: {
            if (c != '-' && !es_digito(c)) {
                return error_al_mirar(mensaje::SE_ESPERABA_VALOR);
            }
            auto numero = leer_numero();
            if (!numero) {
                return numero.error();
            }
            encontrado = describir_numero(*numero);
        }
    }
    return error(json::tipo_invalido(encontrado, esperado));
}

Resultado<std::string> LectorContinuo::leer_texto() {
    const auto c = mirar();
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_VALOR));
    }
    if (*c != '"') {
        return std::unexpected(tipo_invalido(esperado::TEXTO));
    }
    tomar();
    return leer_cadena();
}

Resultado<std::optional<std::string>> LectorContinuo::leer_texto_opcional() {
    // Comparing the optional with 'n' is false at the end of text, which then reaches leer_texto
    // and its EOF error.
    if (mirar() == 'n') {
        tomar();
        if (auto literal = leer_literal("ull"); !literal) {
            return std::unexpected(std::move(literal.error()));
        }
        return std::optional<std::string>{};
    }
    auto texto = leer_texto();
    if (!texto) {
        return std::unexpected(std::move(texto.error()));
    }
    return std::optional<std::string>{std::move(*texto)};
}

// The number is read in full before its range is judged. Only uint64 values up to 65535 pass.
// "70000" and "-1" are invalid values. Any double, including -0 and 48.0, is an invalid type, for
// example "invalid type: floating point `-0.0`, expected u16".
Resultado<std::uint16_t> LectorContinuo::leer_u16() {
    const auto c = mirar();
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_VALOR));
    }
    if (*c != '-' && !es_digito(*c)) {
        return std::unexpected(tipo_invalido(esperado::U16));
    }
    const auto numero = leer_numero();
    if (!numero) {
        return std::unexpected(numero.error());
    }
    if (const auto* natural = std::get_if<std::uint64_t>(&*numero)) {
        if (*natural <= std::numeric_limits<std::uint16_t>::max()) {
            return static_cast<std::uint16_t>(*natural);
        }
        return std::unexpected(error(valor_invalido(describir_natural(*natural), esperado::U16)));
    }
    if (const auto* entero = std::get_if<std::int64_t>(&*numero)) {
        return std::unexpected(error(valor_invalido(describir_entero(*entero), esperado::U16)));
    }
    return std::unexpected(
        error(json::tipo_invalido(describir_flotante(std::get<double>(*numero)), esperado::U16)));
}

Resultado<bool> LectorContinuo::leer_booleano() {
    const auto c = mirar();
    if (!c) {
        return std::unexpected(error_al_mirar(mensaje::FIN_EN_VALOR));
    }
    if (*c != 't' && *c != 'f') {
        return std::unexpected(tipo_invalido(esperado::BOOLEANO));
    }
    tomar();
    // *c was copied by mirar before tomar, so it still holds 't' or 'f' after the byte is taken.
    if (auto literal = leer_literal(*c == 't' ? "rue" : "alse"); !literal) {
        return std::unexpected(std::move(literal.error()));
    }
    return *c == 't';
}

Resultado<void> LectorContinuo::saltar_valor() {
    // For a member whose key has just been read: takes the ':' and then passes over the value.
    if (auto dos_puntos = leer_dos_puntos(); !dos_puntos) {
        return dos_puntos;
    }
    return saltar_solo_valor();
}

// Passes over one value without building it. The loop is iterative and never calls entrar, so
// nesting here is not charged to presupuesto_. Each round passes one scalar or opens one bracket.
// The inner loop then takes closing brackets and at most one comma. Inside an object it also takes
// the next key and colon, and `abierto` records that a value inside that bracket comes next. For
// "[1,[2]]" the first ']' pops the saved outer '[' and the last ']' ends the skip.
Resultado<void> LectorContinuo::saltar_solo_valor() {
    // The brackets still open below the innermost one; it grows with nesting, nothing else does.
    std::vector<char> pila;
    std::optional<char> abierto;  // the innermost open bracket, when a value inside it is next
    const auto falla = [](ErrorDeLectura e) { return std::unexpected(std::move(e)); };
    for (;;) {
        const auto c = mirar();
        if (!c) {
            return falla(error_al_mirar(mensaje::FIN_EN_VALOR));
        }
        std::optional<char> nuevo;
        switch (*c) {
            case 'n':
            case 't':
            case 'f': {
                tomar();
                auto literal = leer_literal(*c == 'n' ? "ull" : *c == 't' ? "rue" : "alse");
                if (!literal) {
                    return literal;
                }
                break;
            }
            case '"': {
                tomar();
                if (auto cadena = saltar_cadena(); !cadena) {
                    return cadena;
                }
                break;
            }
            case '[':
            case '{':
                // The bracket we were inside is saved before the new one becomes the innermost.
                if (abierto) {
                    pila.push_back(*abierto);
                    abierto.reset();
                }
                tomar();
                nuevo = *c;
                break;
            default:
                if (*c != '-' && !es_digito(*c)) {
                    return falla(error_al_mirar(mensaje::SE_ESPERABA_VALOR));
                }
                if (auto numero = saltar_numero(texto_, posicion_); !numero) {
                    return numero;
                }
        }

        // Where the value just passed leaves us: right after an opening bracket, or after a
        // value inside the innermost bracket, or at the end of the whole value.
        bool acepta_coma = true;
        // The bracket whose contents the value just passed lies in.
        char marco;
        if (nuevo) {
            acepta_coma = false;
            marco = *nuevo;
        } else if (abierto) {
            marco = *abierto;
            abierto.reset();
        } else if (!pila.empty()) {
            marco = pila.back();
            pila.pop_back();
        } else {
            return {};
        }

        // Close every bracket that ends here; stop before the next value.
        for (;;) {
            const auto d = mirar();
            if (!d) {
                return falla(
                    error_al_mirar(marco == '[' ? mensaje::FIN_EN_LISTA : mensaje::FIN_EN_OBJETO));
            }
            // A comma is accepted only after a value, never right after an opening bracket, so
            // "[,1]" is refused as expected value.
            if (*d == ',' && acepta_coma) {
                tomar();
                break;
            }
            const bool cierra = (*d == ']' && marco == '[') || (*d == '}' && marco == '{');
            if (!cierra) {
                // After a value, only a comma or the matching closer may follow. Right after an
                // opening bracket, any other byte starts the first value and is left for the next
                // round.
                if (acepta_coma) {
                    return falla(error_al_mirar(marco == '[' ? mensaje::SE_ESPERABA_FIN_DE_LISTA
                                                             : mensaje::SE_ESPERABA_FIN_DE_OBJETO));
                }
                break;
            }
            tomar();
            // Closing the outermost bracket ends the whole value.
            if (pila.empty()) {
                return {};
            }
            marco = pila.back();
            pila.pop_back();
            // The bracket just closed was a value inside the enclosing one, so a comma may follow
            // it now.
            acepta_coma = true;
        }

        // Inside an object each value is preceded by a key and a colon; the key is skipped, not
        // decoded. "{"a":1,}" is refused here as a non-string key.
        if (marco == '{') {
            const auto d = mirar();
            if (!d) {
                return falla(error_al_mirar(mensaje::FIN_EN_OBJETO));
            }
            if (*d != '"') {
                return falla(error_al_mirar(mensaje::NOMBRE_NO_ES_CADENA));
            }
            tomar();
            if (auto nombre = saltar_cadena(); !nombre) {
                return nombre;
            }
            if (auto dos_puntos = leer_dos_puntos(); !dos_puntos) {
                return dos_puntos;
            }
        }
        // The next round reads a value inside `marco`.
        abierto = marco;
    }
}

}  // namespace comun::json
