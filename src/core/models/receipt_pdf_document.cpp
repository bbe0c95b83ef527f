/*
 * Defines both exception destructors out of line, giving their vtables a home.
 */
#include "models/receipt_pdf_document.h"

ReceiptFormatError::~ReceiptFormatError() = default;
ReceiptStateError::~ReceiptStateError() = default;
