/** Freezes a plain JSON-like value and everything below it; returns the same value. */
export function deepFreeze<T>(value: T): T {
  if (typeof value !== 'object' || value === null || Object.isFrozen(value)) return value;
  // Start-up freezes the whole packaged index: only objects are stacked, and arrays and records are walked in
  // place (a for-in over a JSON record), several times quicker than listing each one's values or keys.
  const stack: object[] = [value];
  const push = (child: unknown) => {
    if (typeof child === 'object' && child !== null && !Object.isFrozen(child)) stack.push(child);
  };
  while (stack.length > 0) {
    const item = stack.pop()! as Record<string, unknown>;
    Object.freeze(item);
    if (Array.isArray(item)) for (let i = 0; i < item.length; i += 1) push(item[i]);
    else for (const key in item) push(item[key]);
  }
  return value;
}
