// (isochronous delivery tests follow in the next step)
