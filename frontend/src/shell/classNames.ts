/** The given class names joined by spaces, the false ones left out. */
export function cx(...classes: Array<string | false>) {
  return classes.filter(Boolean).join(' ');
}
